// One row of a table of operation results: a result code and how the operator is told of it,
// by a warning box, by an activity-list line, or by both. The engine's failure tables and the
// operation windows' result tables are made of these rows.
#pragma once

#include <span>

struct ResultRow {
    int result;
    const char* box;  // nullptr: no box
    const char* line; // nullptr: no line
};

// The first row of the table that lists the result; nullptr when no row does.
constexpr const ResultRow* FindResultRow(std::span<const ResultRow> rows, int result) {
    for (const ResultRow& row : rows)
        if (row.result == result)
            return &row;
    return nullptr;
}
