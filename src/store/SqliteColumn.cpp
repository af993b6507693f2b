#include "store/SqliteColumn.h"

#include <sqlite3.h>

QString sqlite3_column_string(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return QString();
    // The byte count is asked after the text, so it measures the UTF-8 form.
    const int bytes = sqlite3_column_bytes(statement, column);
    if (bytes == 0)
        return QStringLiteral(""); // empty, not absent
    return QString::fromUtf8(text, bytes);
}
