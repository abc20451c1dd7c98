#pragma once

#include "common/json.h"

namespace qm::update {

// The update's own records refuse a repeated key, while the signed manifest they carry follows
// the canonical rule (the last value counts). These rules tell the JSON reader which is which.

// An envelope document: {"manifest": M, "signature": S} or [M, S].
RepeatedKeyRule envelope_repeated_keys();
// A journal: its "previous" and "target" (or positions 0 and 1) are envelopes.
RepeatedKeyRule journal_repeated_keys();

}  // namespace qm::update
