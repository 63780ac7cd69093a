/*
 * Stores membership as 256 bits, so joining, subtracting and intersecting sets costs eight word
 * operations. The named methods do the work, the compound operators call them, and the plain
 * operators apply the compound ones to a copy.
 */
#pragma once
// A set of command numbers 0..255. Commands above 255 cannot be disabled,
// so they are never stored.

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tv {

class TCommandSet {
 public:
  TCommandSet() = default;
  TCommandSet(std::initializer_list<uint16_t> commands);

  bool Has(uint16_t command) const;
  void EnableCmd(uint16_t command);
  void DisableCmd(uint16_t command);
  void EnableCmd(const TCommandSet& other);
  void DisableCmd(const TCommandSet& other);
  bool IsEmpty() const;

  TCommandSet& operator+=(uint16_t command) { EnableCmd(command); return *this; }
  TCommandSet& operator-=(uint16_t command) { DisableCmd(command); return *this; }
  TCommandSet& operator+=(const TCommandSet& other) { EnableCmd(other); return *this; }
  TCommandSet& operator-=(const TCommandSet& other) { DisableCmd(other); return *this; }
  // The left operand is passed by value, so the caller's set stays unchanged.
  friend TCommandSet operator+(TCommandSet a, uint16_t c) { return a += c; }
  friend TCommandSet operator-(TCommandSet a, uint16_t c) { return a -= c; }
  friend TCommandSet operator+(TCommandSet a, const TCommandSet& b) { return a += b; }
  friend TCommandSet operator-(TCommandSet a, const TCommandSet& b) { return a -= b; }
  friend TCommandSet operator&(const TCommandSet& a, const TCommandSet& b);
  friend bool operator==(const TCommandSet&, const TCommandSet&) = default;

 private:
  // Eight words of 32 bits, zeroed so that a new set is empty; equality compares just these.
  std::array<uint32_t, 8> bits_{};
};

}  // namespace tv
