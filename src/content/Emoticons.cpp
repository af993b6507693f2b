/*
 * Builds the emoticon tables of the chat services and picks one by service number. A table is made
 * on the first call of its accessor: the rows are gathered in order, a picture is looked up for
 * each, and the whole goes into one heap object that a static pointer keeps. The lookups are not
 * repeated, so the resources must be there by then. The order of rows decides which code is
 * matched, and the order of codes in a row decides which one the picker types, so neither list can
 * be sorted freely.
 */
#include "content/Emoticons.h"

#include "foundation/Log.h"

#include <initializer_list>

namespace {

// Service numbers whose table is not the full one.
constexpr int kServiceAim = 0;
constexpr int kServiceGtalk = 1;
constexpr int kServiceIcq = 2;
constexpr int kServiceMsn = 4;
constexpr int kServiceMsim = 5;
constexpr int kServiceYahoo = 7;
constexpr int kServiceFbim = 8;

// Rows in table order; each picture is looked up among the resources as the row is made.
class Table {
public:
    // Hidden and shown rows go through the same add, so a hidden row takes its place in the
    // matching order like a shown one.
    void shown(const char* image, std::initializer_list<const char*> codes) { add(image, false, codes); }
    void hidden(const char* image, std::initializer_list<const char*> codes) { add(image, true, codes); }
    // Moves the rows out, so call it once and last. The caller gets a bare pointer to own; the
    // accessors below keep it for good.
    EmoticonsData* build() { return new EmoticonsData(std::move(rows_)); }

private:
    // The row is added even when its picture is not found. The segmentor then steps over the whole
    // code and leaves it as typed: without the laugh picture, ":))" stays ":))" and does not
    // become a smile and a bracket.
    void add(const char* image, bool hidden, std::initializer_list<const char*> codes)
    {
        QStringList escapes;
        // Each byte of the literal becomes one character, so a code outside ASCII in a UTF-8
        // source would come out as several characters and not match.
        for (const char* code : codes)
            escapes += QString::fromLatin1(code);
        const QString name = QString::fromLatin1(image);
        Image picture = Image::named(name);
        if (picture.isNull())
            Log::error([&] { return QStringLiteral("emoticon picture missing: %1").arg(name); });
        // The null check has to come before this line, because the picture is moved into the row
        // here.
        rows_ += std::make_shared<Emoticon>(std::move(escapes), std::move(picture), hidden, name);
    }

    // Kept in the order of the calls, which becomes the order of the table.
    QList<std::shared_ptr<Emoticon>> rows_;
};

// The first row that fits wins, so a row with a longer code must stand above a row whose code is
// its beginning. For ":))" the laugh row takes all three characters; placed below the smile row it
// would lose to ":)", and the text would show a smile and a loose ")". Check this for each code
// that is added or moved.
EmoticonsData* buildAllEmoticons()
{
    Table t;
    t.shown("em_laugh.png", {":))"});
    t.shown("em_rolling_laugh.png", {"=))"});
    // Has to stay above the evil row, whose ">:D" is the beginning of this code.
    t.shown("em_hug.png", {">:D<"});
    // Must come before the frown row, or ":((" would be read as ":(" and a bracket.
    t.shown("em_crying.png", {":'(", ":((", ":'-("});
    // The picker's button types the first code, here ":-)". No code in this row is the beginning
    // of another, so moving them changes only what is typed. The row itself must stay above the
    // surprise row, because ":o)" begins with that row's ":o".
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    t.shown("em_wink.png", {";-)", ";)"});
    t.shown("em_frown.png", {":-(", ":("});
    t.shown("em_big_smile.png", {":DD", ":-DD"});
    t.shown("em_grin.png", {":-D", ":D"});
    // Codes compare with case, so the capital and the small letter each need an entry.
    t.shown("em_beer.png", {"(B)", "(b)"});
    t.shown("em_cocktail.png", {"(D)", "(d)"});
    t.shown("em_coffee.png", {"(C)", "(c)"});
    t.shown("em_rose.png", {"(F)", "(f)"});
    t.shown("em_wilted_rose.png", {"(W)", "(w)"});
    t.shown("em_wink_tongue.png", {";-p", ";-P", ";P", ";p"});
    t.shown("em_grinning_wink.png", {";-D", ";D"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P"});
    t.shown("em_shouting.png",
            {">:o", ":@", ">:O", ">:-O", ">:-o", ":-@", ">:-@", ">:@", ">:-V", ">:V", ":-V", ":V"});
    t.shown("em_blasphemy.png", {":-%", ":%"});
    // The backslash only escapes the quote in the literal: that code is three characters, a colon,
    // a quote and ">".
    t.shown("em_blushing.png", {":-]", ":\">", ":]", ":-`"});
    t.shown("em_confused.png", {":S", ":s", ":-/", ":-?", ":-S", ":?", ":-s"});
    t.shown("em_smirk.png", {":->", ":>"});
    t.shown("em_straight_faced.png", {":-|", ":|", ":-I", ":I"});
    t.shown("em_cool.png", {"8-)", "(h)", "B-)", "(H)", "8)", "B)"});
    t.shown("em_embarrassed.png", {":-[", ":$"});
    t.shown("em_evil.png", {">:D", ">:-D"});
    t.shown("em_surprise.png", {"=-O", ":-o", ":-O", ":o", ":O", "=-o"});
    t.shown("em_grimmace.png", {"x-(", "X-(", "x(", "X("});
    // Position counts before row order. In "O:)" the walk reaches the "O" first and finds this row
    // there, so the smile row, though higher up, does not get to match the ":)" behind it.
    t.shown("em_innocent.png", {"O:-)", "(A)", "(a)", "o:)", "o:-)", "O:)", "0:-3", "O:)", "0:3"});
    t.shown("em_kiss.png", {":-*", "(K)", ":*", "(k)"});
    t.shown("em_lips_are_sealed.png", {":-X", ":-#"});
    t.shown("em_mischievous.png", {">:)", ">:-)"});
    t.shown("em_money_mouth.png", {":-$"});
    t.shown("em_not_amused.png", {">:|", ">:-|", ">:-I", ">:I"});
    t.shown("em_oops.png", {":-!", ":!"});
    t.shown("em_sleeping.png", {"|-)", "I-)", "|-|", "I-|", "|-I", "|-*", "|-."});
    // A doubled backslash in the literal is one character, so these codes are three and two
    // characters long.
    t.shown("em_undecided.png", {":-\\", ":\\"});
    t.shown("em_heart.png", {"(l)", ":x", "(L)", ":X", "<3"});
    t.shown("em_heart_broken.png", {"(u)", "=((", "(U)", "</3"});
    t.shown("em_thumbs_up.png", {"(y)", "(Y)"});
    t.shown("em_thumbs_down.png", {"(n)", "(N)"});
    t.shown("em_clap.png", {"(h5)", "=D>", "(H5)"});
    t.shown("em_cross_fingers.png", {"(yn)", "(YN)", "(Yn)", "(yN)"});
    t.shown("em_kiki.png", {"^_^"});
    t.shown("em_squint.png", {"-_-"});
    t.shown("em_pacman.png", {":v"});
    t.shown("em_curlylips.png", {":3"});
    t.hidden("robot.png", {":|]"});
    t.hidden("dorvel.png", {":dorvel:"});
    t.hidden("shark.png", {"(^^^)"});
    t.hidden("penguin.png", {"(^^^)"});
    t.hidden("42.png", {":42:"});
    return t.build();
}

// Used for service numbers 0 and 2. Many rows are hidden instead of left out, and that matters for
// the text: without the hidden laugh row, ":))" would fall to the smile row and leave a bracket
// behind. Codes with no row here, such as "^_^" or ":3", stay plain text.
EmoticonsData* buildAimEmoticons()
{
    Table t;
    t.hidden("em_laugh.png", {":))"});
    t.hidden("em_rolling_laugh.png", {"=))"});
    t.hidden("em_hug.png", {">:D<"});
    t.shown("em_crying.png", {":'(", ":((", ":'-("});
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    t.shown("em_wink.png", {";-)", ";)"});
    t.shown("em_frown.png", {":-(", ":("});
    // Hidden, yet needed above the grin row, whose ":D" would otherwise take the start of ":DD"
    // and leave a "D".
    t.hidden("em_big_smile.png", {":DD", ":-DD"});
    t.shown("em_grin.png", {":-D", ":D"});
    t.hidden("em_beer.png", {"(B)", "(b)"});
    t.hidden("em_cocktail.png", {"(D)", "(d)"});
    t.hidden("em_coffee.png", {"(C)", "(c)"});
    t.hidden("em_rose.png", {"(F)", "(f)"});
    t.hidden("em_wilted_rose.png", {"(W)", "(w)"});
    t.hidden("em_wink_tongue.png", {";-p", ";-P", ";P", ";p"});
    t.hidden("em_grinning_wink.png", {";-D", ";D"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P"});
    t.shown("em_shouting.png",
            {">:o", ":@", ">:O", ">:-O", ">:-o", ":-@", ">:-@", ">:@", ">:-V", ">:V", ":-V", ":V"});
    t.hidden("em_blasphemy.png", {":-%", ":%"});
    t.hidden("em_blushing.png", {":-]", ":\">", ":]", ":-`"});
    t.hidden("em_confused.png", {":S", ":s", ":-/", ":-?", ":-S", ":?", ":-s"});
    t.hidden("em_smirk.png", {":->", ":>"});
    t.hidden("em_straight_faced.png", {":-|", ":|", ":-I", ":I"});
    t.shown("em_cool.png", {"8-)", "(h)", "B-)", "(H)", "8)", "B)"});
    t.shown("em_embarrassed.png", {":-[", ":$"});
    t.hidden("em_evil.png", {">:D", ">:-D"});
    // The button types "=-O" with this table, while the Gtalk and MSN tables put ":-o" first and
    // the Yahoo table ":-O".
    t.shown("em_surprise.png", {"=-O", ":-o", ":-O", ":o", ":O", "=-o"});
    t.hidden("em_grimmace.png", {"x-(", "X-(", "x(", "X("});
    t.shown("em_innocent.png", {"O:-)", "(A)", "(a)", "o:)", "o:-)", "O:)"});
    t.shown("em_kiss.png", {":-*", "(K)", ":*", "(k)"});
    t.shown("em_lips_are_sealed.png", {":-X", ":-#"});
    t.hidden("em_mischievous.png", {">:)", ">:-)"});
    t.shown("em_money_mouth.png", {":-$"});
    // Takes ">:|" whole. Without this row the ">" would stay as text and the rest would become the
    // straight face.
    t.hidden("em_not_amused.png", {">:|", ">:-|", ">:-I", ">:I"});
    t.shown("em_oops.png", {":-!", ":!"});
    t.hidden("em_sleeping.png", {"|-)", "I-)", "|-|", "I-|", "|-I", "|-*", "|-."});
    t.shown("em_undecided.png", {":-\\", ":\\"});
    t.hidden("em_heart.png", {"(l)", ":x", "(L)", ":X", "<3"});
    t.hidden("em_heart_broken.png", {"(u)", "=((", "(U)", "</3"});
    t.hidden("em_thumbs_up.png", {"(y)", "(Y)"});
    t.hidden("em_thumbs_down.png", {"(n)", "(N)"});
    t.hidden("em_clap.png", {"(h5)", "=D>", "(H5)"});
    t.hidden("em_cross_fingers.png", {"(yn)", "(YN)", "(Yn)", "(yN)"});
    return t.build();
}

// Differs from the AIM table mainly in which rows are shown and in the code that leads a row. The
// buttons type "B-)" for cool, ":-/" for confused and "<3" for the heart, where the AIM table has
// "8-)", ":S" and "(l)" first.
EmoticonsData* buildGtalkEmoticons()
{
    Table t;
    t.hidden("em_laugh.png", {":))"});
    t.hidden("em_rolling_laugh.png", {"=))"});
    t.hidden("em_hug.png", {">:D<"});
    t.shown("em_crying.png", {":'(", ":((", ":'-("});
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    // The code ";^)" is in no other table; with those it stays plain text.
    t.shown("em_wink.png", {";-)", ";)", ";^)"});
    t.shown("em_frown.png", {":-(", ":("});
    t.hidden("em_big_smile.png", {":DD", ":-DD"});
    t.shown("em_grin.png", {":-D", ":D"});
    t.hidden("em_beer.png", {"(B)", "(b)"});
    t.hidden("em_cocktail.png", {"(D)", "(d)"});
    t.hidden("em_coffee.png", {"(C)", "(c)"});
    t.hidden("em_rose.png", {"(F)", "(f)"});
    t.hidden("em_wilted_rose.png", {"(W)", "(w)"});
    t.hidden("em_wink_tongue.png", {";-p", ";-P", ";P", ";p"});
    t.hidden("em_grinning_wink.png", {";-D", ";D"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P"});
    t.hidden("em_shouting.png",
             {">:o", ":@", ">:O", ">:-O", ">:-o", ":-@", ">:-@", ">:@", ">:-V", ">:V", ":-V", ":V"});
    // Keeps ">:(" in one piece: the AIM table, which has no such row, reads it as a ">" and a
    // frown. Standing below the frown row does no harm, since the walk reaches the ">" before the
    // ":".
    t.hidden("em_mad.png", {">:(", ">:-("});
    t.hidden("em_blasphemy.png", {":-%", ":%"});
    t.hidden("em_blushing.png", {":-]", ":\">", ":]", ":-`"});
    t.shown("em_confused.png", {":-/", ":S", ":s", ":-?", ":-S", ":?", ":-s"});
    t.hidden("em_smirk.png", {":->", ":>"});
    t.shown("em_straight_faced.png", {":-|", ":|", ":-I", ":I"});
    t.shown("em_cool.png", {"B-)", "8-)", "(h)", "(H)", "8)", "B)"});
    t.hidden("em_embarrassed.png", {":-[", ":$"});
    t.hidden("em_evil.png", {">:D", ">:-D"});
    t.shown("em_surprise.png", {":-o", "=-O", ":-O", ":o", ":O", "=-o"});
    t.shown("em_grimmace.png", {"x-(", "X-(", "x(", "X("});
    t.hidden("em_innocent.png", {"O:-)", "(A)", "(a)", "o:)", "o:-)", "O:)"});
    t.hidden("em_kiss.png", {":-*", "(K)", ":*", "(k)"});
    t.hidden("em_lips_are_sealed.png", {":-X", ":-#"});
    t.hidden("em_mischievous.png", {">:)", ">:-)"});
    t.shown("em_money_mouth.png", {":-$"});
    t.hidden("em_not_amused.png", {">:|", ">:-|", ">:-I", ">:I"});
    t.hidden("em_oops.png", {":-!", ":!"});
    t.hidden("em_sleeping.png", {"|-)", "I-)", "|-|", "I-|", "|-I", "|-*", "|-."});
    t.hidden("em_undecided.png", {":-\\", ":\\"});
    t.shown("em_heart.png", {"<3", "(l)", ":x", "(L)", ":X"});
    t.hidden("em_heart_broken.png", {"(u)", "=((", "(U)", "</3"});
    t.hidden("em_thumbs_up.png", {"(y)", "(Y)"});
    t.hidden("em_thumbs_down.png", {"(n)", "(N)"});
    t.hidden("em_clap.png", {"(h5)", "=D>", "(H5)"});
    t.hidden("em_cross_fingers.png", {"(yn)", "(YN)", "(Yn)", "(yN)"});
    return t.build();
}

// Shows the rows of bracketed letters, such as "(B)" and "(F)", that the AIM and Gtalk tables
// hide. A bracketed code also leads the cool, innocent and kiss rows, so those buttons type "(h)",
// "(A)" and "(K)".
EmoticonsData* buildMsnEmoticons()
{
    Table t;
    t.hidden("em_laugh.png", {":))"});
    t.hidden("em_rolling_laugh.png", {"=))"});
    t.hidden("em_hug.png", {">:D<"});
    t.shown("em_crying.png", {":'(", ":((", ":'-("});
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    t.shown("em_wink.png", {";-)", ";)"});
    t.shown("em_frown.png", {":-(", ":("});
    t.hidden("em_big_smile.png", {":DD", ":-DD"});
    t.shown("em_grin.png", {":-D", ":D"});
    t.shown("em_beer.png", {"(B)", "(b)"});
    t.shown("em_cocktail.png", {"(D)", "(d)"});
    t.shown("em_coffee.png", {"(C)", "(c)"});
    t.shown("em_rose.png", {"(F)", "(f)"});
    t.shown("em_wilted_rose.png", {"(W)", "(w)"});
    t.hidden("em_wink_tongue.png", {";-p", ";-P", ";P", ";p"});
    t.hidden("em_grinning_wink.png", {";-D", ";D"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P"});
    t.shown("em_shouting.png",
            {":@", ">:o", ">:O", ">:-O", ">:-o", ":-@", ">:-@", ">:@", ">:-V", ">:V", ":-V", ":V"});
    t.hidden("em_mad.png", {">:(", ">:-("});
    t.hidden("em_blasphemy.png", {":-%", ":%"});
    t.hidden("em_blushing.png", {":-]", ":\">", ":]", ":-`"});
    t.shown("em_confused.png", {":S", ":s", ":-/", ":-?", ":-S", ":?", ":-s"});
    t.hidden("em_smirk.png", {":->", ":>"});
    t.shown("em_straight_faced.png", {":-|", ":|", ":-I", ":I"});
    t.shown("em_cool.png", {"(h)", "8-)", "B-)", "(H)", "8)", "B)"});
    // ":$" here and ":-$" in the money mouth row are separate codes with separate pictures; the
    // comparison does not treat the "-" as optional.
    t.shown("em_embarrassed.png", {":$", ":-["});
    t.hidden("em_evil.png", {">:D", ">:-D"});
    t.shown("em_surprise.png", {":-o", "=-O", ":-O", ":o", ":O", "=-o"});
    t.hidden("em_grimmace.png", {"x-(", "X-(", "x(", "X("});
    t.shown("em_innocent.png", {"(A)", "O:-)", "(a)", "o:)", "o:-)", "O:)"});
    t.shown("em_kiss.png", {"(K)", ":-*", ":*", "(k)"});
    t.shown("em_lips_are_sealed.png", {":-#", ":-X"});
    t.hidden("em_mischievous.png", {">:)", ">:-)"});
    t.shown("em_money_mouth.png", {":-$"});
    t.hidden("em_not_amused.png", {">:|", ">:-|", ">:-I", ">:I"});
    t.hidden("em_oops.png", {":-!", ":!"});
    t.shown("em_sleeping.png", {"|-)", "I-)", "|-|", "I-|", "|-I", "|-*", "|-."});
    t.hidden("em_undecided.png", {":-\\", ":\\"});
    t.shown("em_heart.png", {"(l)", ":x", "(L)", ":X", "<3"});
    t.shown("em_heart_broken.png", {"(u)", "=((", "(U)", "</3"});
    t.shown("em_thumbs_up.png", {"(y)", "(Y)"});
    t.shown("em_thumbs_down.png", {"(n)", "(N)"});
    t.shown("em_clap.png", {"(h5)", "=D>", "(H5)"});
    t.shown("em_cross_fingers.png", {"(yn)", "(YN)", "(Yn)", "(yN)"});
    return t.build();
}

// Shows the laugh, rolling laugh and hug rows, which the AIM, Gtalk and MSN tables hide. Some
// codes also change their picture: ":-$" stands for sealed lips here and for the money mouth in
// those tables. Check a row's codes against the others here before copying it from another table.
EmoticonsData* buildYahooEmoticons()
{
    Table t;
    t.shown("em_laugh.png", {":))"});
    t.shown("em_rolling_laugh.png", {"=))"});
    t.shown("em_hug.png", {">:D<"});
    t.shown("em_crying.png", {":((", ":'(", ":'-("});
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    t.shown("em_wink.png", {";-)", ";)"});
    t.shown("em_frown.png", {":-(", ":("});
    t.hidden("em_big_smile.png", {":DD", ":-DD"});
    t.shown("em_grin.png", {":-D", ":D"});
    t.hidden("em_beer.png", {"(B)", "(b)"});
    t.hidden("em_cocktail.png", {"(D)", "(d)"});
    t.hidden("em_coffee.png", {"(C)", "(c)"});
    t.hidden("em_rose.png", {"(F)", "(f)"});
    t.hidden("em_wilted_rose.png", {"(W)", "(w)"});
    t.hidden("em_wink_tongue.png", {";-p", ";-P", ";P", ";p"});
    t.hidden("em_grinning_wink.png", {";-D", ";D"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P"});
    t.hidden("em_mad.png", {">:(", ">:-("});
    t.hidden("em_blasphemy.png", {":-%", ":%"});
    t.shown("em_blushing.png", {":\">", ":-]", ":]", ":-`"});
    t.shown("em_confused.png", {":-/", ":S", ":s", ":-?", ":-S", ":?", ":-s"});
    t.shown("em_smirk.png", {":->", ":>"});
    t.shown("em_straight_faced.png", {":-|", ":|", ":-I", ":I"});
    t.shown("em_cool.png", {"B-)", "8-)", "(h)", "(H)", "8)", "B)"});
    t.hidden("em_embarrassed.png", {":-[", ":$"});
    t.hidden("em_evil.png", {">:D", ">:-D"});
    t.shown("em_surprise.png", {":-O", "=-O", ":-o", ":o", ":O", "=-o"});
    // Other tables use this picture for codes such as ">:o". That code has no row here, so its ">"
    // stays text and the ":o" becomes the surprise picture.
    t.shown("em_shouting.png", {"x-(", "X-(", "x(", "X("});
    t.shown("em_innocent.png", {"O:-)", "(A)", "(a)", "o:)", "o:-)", "O:)"});
    t.shown("em_kiss.png", {":-*", "(K)", ":*", "(k)"});
    t.shown("em_lips_are_sealed.png", {":-$", ":-#"});
    t.hidden("em_mischievous.png", {">:)", ">:-)"});
    t.hidden("em_not_amused.png", {">:|", ">:-|", ">:-I", ">:I"});
    t.hidden("em_oops.png", {":-!", ":!"});
    t.shown("em_sleeping.png", {"|-)", "I-)", "|-|", "I-|", "|-I", "|-*", "|-."});
    t.shown("em_undecided.png", {":-\\", ":\\"});
    t.shown("em_heart.png", {":x", "(l)", "(L)", ":X", "<3"});
    t.shown("em_heart_broken.png", {"=((", "(u)", "(U)", "</3"});
    t.hidden("em_thumbs_up.png", {"(y)", "(Y)"});
    t.hidden("em_thumbs_down.png", {"(n)", "(N)"});
    t.hidden("em_clap.png", {"(h5)", "=D>", "(H5)"});
    t.hidden("em_cross_fingers.png", {"(yn)", "(YN)", "(Yn)", "(yN)"});
    return t.build();
}

// The codes are whole tags, one to a row, and the button types the tag as it stands. Each starts
// with "<" and runs to its own closing mark, so none is the beginning of another and the row order
// does not affect matching. Ordinary smileys such as ":)" match nothing with this table.
EmoticonsData* buildMsimEmoticons()
{
    Table t;
    t.shown("em_big_smile.png", {"<i n=\"bigsmile\"/>"});
    t.shown("em_growl.png", {"<i n=\"growl\"/>"});
    t.shown("em_mad.png", {"<i n=\"mad\"/>"});
    // The name inside the tag is the code and the file is only the picture, and the two can
    // differ: "scared" shows the surprise picture and "winc" the wink. The spelling must be kept,
    // because codes compare character by character.
    t.shown("em_surprise.png", {"<i n=\"scared\"/>"});
    t.shown("em_tongue.png", {"<i n=\"tongue\"/>"});
    t.shown("em_devil.png", {"<i n=\"devil\"/>"});
    t.shown("em_smile.png", {"<i n=\"happi\"/>"});
    t.shown("em_wink_tongue.png", {"<i n=\"messed\"/>"});
    t.shown("em_sidefrown.png", {"<i n=\"sidefrown\"/>"});
    t.shown("em_upset.png", {"<i n=\"upset\"/>"});
    t.shown("em_frazzled.png", {"<i n=\"frazzled\"/>"});
    t.shown("em_heart.png", {"<i n=\"heart\"/>"});
    t.shown("em_nerd.png", {"<i n=\"nerd\"/>"});
    t.shown("em_sinister.png", {"<i n=\"sinister\"/>"});
    t.shown("em_wink.png", {"<i n=\"winc\"/>"});
    t.shown("em_geek.png", {"<i n=\"geek\"/>"});
    t.shown("em_laugh.png", {"<i n=\"laugh\"/>"});
    t.shown("em_oops.png", {"<i n=\"oops\"/>"});
    t.shown("em_smirk.png", {"<i n=\"smirk\"/>"});
    t.shown("em_frown.png", {"<i n=\"worried\"/>"});
    t.shown("em_googles.png", {"<i n=\"googles\"/>"});
    t.shown("em_mohawk.png", {"<i n=\"mohawk\"/>"});
    t.shown("em_pirate.png", {"<i n=\"pirate\"/>"});
    t.shown("em_straight_faced.png", {"<i n=\"straight\"/>"});
    t.shown("em_kiss.png", {"<i n=\"kiss\"/>"});
    return t.build();
}

// Divides the codes its own way: "8-)" is glasses and "8-|" is cool, while ":[" and "=(" count as
// frowns. There is no laugh or big smile row, so ":))" becomes a smile followed by ")" and ":DD" a
// grin followed by "D".
EmoticonsData* buildFbimEmoticons()
{
    Table t;
    t.shown("em_smile.png", {":-)", ":)", ":o)", ":c)", "=]", "=)", ":}", ":^)", "(:", "[:", "n_n", "(-:"});
    t.shown("em_frown.png", {":-(", ":(", ":[", "=("});
    t.hidden("em_dorvel.png", {":dorvel:"});
    t.shown("em_tongue.png", {":-p", ":-P", ":p", ":P", "=P"});
    t.shown("em_grin.png", {":-D", ":D", "=D"});
    t.shown("em_surprise.png", {":-O", ":O", ":-o", ":o"});
    t.shown("em_wink.png", {";-)", ";)"});
    t.shown("em_glasses.png", {"8-)", "8)", "B-)", "B)"});
    t.shown("em_cool.png", {"8-|", "8|", "B-|", "B|"});
    t.shown("em_mad.png", {">:(", ">:-("});
    // Takes ":-/" as well, which belongs to the confused row in the full, AIM, Gtalk, MSN and
    // Yahoo tables.
    t.shown("em_undecided.png", {":/", ":-/", ":\\", ":-\\"});
    t.shown("em_crying.png", {":'("});
    t.shown("em_innocent.png", {"O:)", "O:-)"});
    t.shown("em_kiss.png", {":-*", ":*"});
    t.shown("em_kiki.png", {"^_^"});
    t.shown("em_squint.png", {"-_-"});
    // The case must fit exactly: "o.o" and "O.O" stay text.
    t.shown("em_confused.png", {"o.O", "O.o"});
    t.shown("em_shouting.png", {">:O", ">:-O", ">:o", ">:-o"});
    t.shown("em_heart.png", {"<3"});
    // Both codes start with the digit, so "3:-)" is caught at the "3", before the smile row can
    // match the ":-)" one character later.
    t.shown("em_devil.png", {"3-)", "3:-)"});
    t.shown("em_pacman.png", {":v"});
    t.shown("em_curlylips.png", {":3"});
    t.shown("em_robot.png", {":|]"});
    t.shown("em_shark.png", {"(^^^)"});
    t.shown("em_penguin.png", {"(^^^)"});
    t.shown("em_42.png", {":42:"});
    return t.build();
}

} // namespace

// Has an answer for any number: one without a case, such as 3, 6 or a negative one, gets the full
// table. The reference stays valid until the process ends, so callers may keep pointers to its
// rows.
const EmoticonsData& Emoticons::emoticons(int service)
{
    switch (service) {
    case kServiceAim:
    case kServiceIcq:
        return aimEmoticons();
    case kServiceGtalk:
        return gtalkEmoticons();
    case kServiceMsn:
        return msnEmoticons();
    case kServiceMsim:
        return msimEmoticons();
    case kServiceYahoo:
        return yahooEmoticons();
    case kServiceFbim:
        return fbimEmoticons();
    default:
        return allEmoticons();
    }
}

// The first call pays for all the picture lookups. Should several threads come at once, one builds
// and the others wait, as the language guarantees for a local static; later calls only return the
// table.
const EmoticonsData& Emoticons::allEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildAllEmoticons();
    return *table;
}

// Service numbers 0 and 2 get this same object, not two equal ones.
const EmoticonsData& Emoticons::aimEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildAimEmoticons();
    return *table;
}

const EmoticonsData& Emoticons::gtalkEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildGtalkEmoticons();
    return *table;
}

// Built only when first asked for, so a service that is not used costs no picture lookups.
const EmoticonsData& Emoticons::msnEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildMsnEmoticons();
    return *table;
}

const EmoticonsData& Emoticons::yahooEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildYahooEmoticons();
    return *table;
}

// Rows are not shared between tables: a picture used in several, such as "em_smile.png", is looked
// up again for this one.
const EmoticonsData& Emoticons::msimEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildMsimEmoticons();
    return *table;
}

// Each accessor has its own static pointer, so building this table leaves the others untouched.
const EmoticonsData& Emoticons::fbimEmoticons()
{
    // Kept for the life of the process: emoticon segments point into it.
    static const EmoticonsData* table = buildFbimEmoticons();
    return *table;
}
