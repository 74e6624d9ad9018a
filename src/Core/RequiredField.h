#pragma once

#include <QtGlobal>

// Checks, where a record of named parameters is taken, that one of its
// operations is set: with assertions on, an empty `std::function` stops the
// program there, naming the field, instead of at its first call.
#define QUORIN_REQUIRE_FIELD(record, field) Q_ASSERT_X(bool((record).field), #record "." #field, "left empty")
