// The parameters' texts both ways, as a host shows them and as a user types them.
// Main thread; no allocation.
#pragma once

#include <cstdint>

/// The choice that a value of choice row id selects in the amp, decided exactly as the amp
/// decides it (a value halfway between two choices included). id must be a row with choices.
int32_t choiceIndex(int32_t id, double v) noexcept;

/// The text of v in row id's form (id 0..PD_COUNT-1), truncated to cap bytes and always terminated.
/// Every text reads back through textValue to a value with the same text.
void valueText(int32_t id, double v, char* buf, uint32_t cap) noexcept;

/// Reads a typed text for row id (0..PD_COUNT-1). A choice row takes its own choice texts, compared
/// case-insensitively: a whole text, or the unambiguous start of a text or of one of its
/// words ("low", "on", "lin", "fixed"); a choice text wins over a leading number. Otherwise
/// the leading number is read (not clamped: values are clamped where they are applied).
/// False, with out untouched, when the text is neither a choice nor a finite number.
bool textValue(int32_t id, const char* text, double& out) noexcept;
