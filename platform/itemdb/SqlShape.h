// The shape of an SQL text: its text literals in expressions turned into parameters, so that
// statements that differ only in their values share one compiled statement.
#pragma once
#include <string>
#include <vector>

// One shape object may serve call after call: its buffers are reused.
struct SqlShape {
    std::u16string text;                 // with a "?" for each literal taken out
    std::vector<size_t> holes;           // where in `text` those "?" stand
    std::vector<std::u16string> values;  // the literals' texts, quotes undoubled, in order
};

// False when the text has no literal to take out, too many, parameters of its own, or an
// unterminated quote; the text is then run as it stands. Literals that may name a table, an
// index or a column (after FROM, INTO, TABLE, AS and similar words) stay in place. A shape that
// does not compile as a statement is never used, so a literal that was a name after all only
// costs the shortcut.
bool GetSqlShape(const char16_t* sql, SqlShape& shape);
// True when GetSqlShape would give `sql` the text and holes of `shape`, which came from it; `values`
// then holds the literals of `sql`. Only the literals are parsed: the text between them must equal
// the shape's, and the parse of that text is the same whatever the literals hold.
bool MatchSqlShape(const char16_t* sql, const SqlShape& shape, std::vector<std::u16string>& values);
