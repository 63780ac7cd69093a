/*
 * Keeps command numbers as bits, one word for each 32 commands. Single commands are guarded by a
 * range check, while whole sets are combined word by word.
 */
#include "tv/core/command_set.h"

namespace tv {

TCommandSet::TCommandSet(std::initializer_list<uint16_t> commands) {
  for (uint16_t c : commands) EnableCmd(c);
}

bool TCommandSet::Has(uint16_t command) const {
  if (command > 255) return false;
  // The upper bits pick the word and the low five the bit: command 55 is bit 23 of word 1.
  return (bits_[command >> 5] >> (command & 31)) & 1u;
}

void TCommandSet::EnableCmd(uint16_t command) {
  // A larger number would index past the eight words, so it is ignored.
  if (command > 255) return;
  bits_[command >> 5] |= 1u << (command & 31);
}

void TCommandSet::DisableCmd(uint16_t command) {
  if (command > 255) return;
  bits_[command >> 5] &= ~(1u << (command & 31));
}

void TCommandSet::EnableCmd(const TCommandSet& other) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
}

void TCommandSet::DisableCmd(const TCommandSet& other) {
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] &= ~other.bits_[i];
}

bool TCommandSet::IsEmpty() const {
  for (uint32_t word : bits_) {
    if (word != 0) return false;
  }
  return true;
}

TCommandSet operator&(const TCommandSet& a, const TCommandSet& b) {
  TCommandSet result;
  for (std::size_t i = 0; i < a.bits_.size(); ++i) result.bits_[i] = a.bits_[i] & b.bits_[i];
  return result;
}

}  // namespace tv
