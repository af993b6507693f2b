#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>

// Shared colours and the system fonts. A colour asked for by components is made once per
// combination of thousandths (components truncated towards zero) and handed out as that same
// object from then on; hexadecimal texts share the dictionary under their upper-case text.
class UICache {
public:
    struct ComponentKey {
        int red;
        int green;
        int blue;
        int alpha;
        friend bool operator==(const ComponentKey& a, const ComponentKey& b)
        {
            return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
        }
        friend size_t qHash(const ComponentKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.red, k.green, k.blue, k.alpha);
        }
    };
    struct WhiteKey {
        int white;
        int alpha;
        friend bool operator==(const WhiteKey& a, const WhiteKey& b)
        {
            return a.white == b.white && a.alpha == b.alpha;
        }
        friend size_t qHash(const WhiteKey& k, size_t seed = 0) { return qHashMulti(seed, k.white, k.alpha); }
    };
    // The component colours and the text colours: one dictionary of two kinds of key.
    struct RgbCache {
        QHash<ComponentKey, Color> components;
        QHash<QString, Color> texts;
        int count() const { return int(components.size() + texts.size()); }
    };
    struct WhiteCache {
        QHash<WhiteKey, Color> entries;
        int count() const { return int(entries.size()); }
    };

    static Color colorWithRed(float red, float green, float blue, float alpha);
    static Color colorWithWhite(float white, float alpha);
    // "RRGGBB" (alpha 1) and "AARRGGBB", in either case; a null colour for any other length.
    static Color colorWithRGB(const QString& hex);
    static Color colorWithARGB(const QString& hex);
    // The text read as a hexadecimal number: leading white space skipped, an optional 0x, the
    // hex digits as far as they go; 0 when there are none.
    static unsigned colorIndexForWebHexValue(const QString& text);

    // Made at each call.
    static Font systemFontOfSize(int size);
    static Font boldSystemFontOfSize(int size);
    static Font italicSystemFontOfSize(int size);

    static const RgbCache& rgbCache();
    static const WhiteCache& whiteCache();

private:
    static Color colorWithHex(const QString& hex, bool withAlpha);
};
