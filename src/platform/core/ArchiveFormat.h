#pragma once

#include <QLatin1String>
#include <QtGlobal>

// The keyed-archive file: one CBOR map {"archiver", "version", "objects", "top"}. "objects" holds
// every archived object once, as [class name, {key: value}]; values are CBOR null, booleans,
// integers, doubles, texts, byte strings, dates (tag 0), arrays, maps with text keys, and
// references to objects (kReferenceTag around the object's index). "top" is the root value.
struct ArchiveFormat {
    static constexpr QLatin1String kArchiverKey{"archiver"};
    static constexpr QLatin1String kArchiverName{"PelluneKeyedArchive"};
    static constexpr QLatin1String kVersionKey{"version"};
    static constexpr qint64 kVersion = 1;
    static constexpr QLatin1String kObjectsKey{"objects"};
    static constexpr QLatin1String kTopKey{"top"};
    static constexpr quint64 kReferenceTag = 29; // "reference the nth shared value"

    // Outside input is bounded: larger files are refused, deeper nesting is not followed.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    static constexpr int kMaxDepth = 64;
};
