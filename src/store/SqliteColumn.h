#pragma once

#include <QString>

struct sqlite3_stmt;

// A text column of the current row as a string; a null QString when the column is NULL.
// Numbers in a text-less column read back in their plain decimal form.
QString sqlite3_column_string(sqlite3_stmt* statement, int column);
