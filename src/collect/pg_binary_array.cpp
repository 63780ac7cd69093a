/*
 * Encodes a column as a PostgreSQL binary array. The Add methods append each element to elements_
 * as a four-byte length and its bytes, and count it in count_. Bytes puts the header in front at
 * the end, when the count and the presence of a NULL are known.
 */
#include "collect/pg_binary_array.h"

#include <cstdio>

#include "platform/date.h"

namespace {

// PostgreSQL's binary dates and instants count from 2000-01-01.
const int64_t kPgEpochDays = platform::DaysFromCivil(2000, 1, 1);

// Most significant byte first, whatever the host's order: 1184 in 4 bytes gives 00 00 04 A0.
void PutBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

std::string BigEndian(uint64_t value, int bytes) {
  std::string out;
  PutBigEndian(out, value, bytes);
  return out;
}

}  // namespace

void TPgBinaryArray::Element(const std::string& bytes) {
  PutBigEndian(elements_, bytes.size(), 4);
  elements_ += bytes;
  ++count_;
}

void TPgBinaryArray::AddText(const std::string& text) {
  Element(text);
}

void TPgBinaryArray::AddInteger(const std::optional<int32_t>& number) {
  if (!number) {
    // A NULL element is its length alone, -1.
    PutBigEndian(elements_, 0xffffffffu, 4);
    ++count_;
    hasNull_ = true;
    return;
  }
  Element(BigEndian(static_cast<uint32_t>(*number), 4));
}

void TPgBinaryArray::AddBoolean(bool flag) {
  Element(std::string(1, flag ? '\1' : '\0'));
}

bool TPgBinaryArray::AddDate(const std::string& date) {
  int year = 0, month = 0, day = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return false;
  const int64_t days = platform::DaysFromCivil(year, month, day) - kPgEpochDays;
  // A date before 2000 is a negative day count: 1999-12-31 is -1, sent as FF FF FF FF.
  Element(BigEndian(static_cast<uint32_t>(static_cast<int32_t>(days)), 4));
  return true;
}

void TPgBinaryArray::AddInstant(int64_t epoch) {
  // Microseconds since 2000: kPgEpochDays is 10957, so epoch 946684800 gives 0.
  const int64_t micros = (epoch - kPgEpochDays * 86400) * 1000000;
  Element(BigEndian(static_cast<uint64_t>(micros), 8));
}

std::string TPgBinaryArray::Bytes() const {
  std::string out;
  // An empty array has no dimension at all.
  PutBigEndian(out, count_ ? 1 : 0, 4);
  PutBigEndian(out, hasNull_ ? 1 : 0, 4);
  PutBigEndian(out, static_cast<uint32_t>(element_), 4);
  if (!count_) return out;
  // The length and the first index belong to the one dimension, so they follow only when there are
  // elements.
  PutBigEndian(out, count_, 4);
  PutBigEndian(out, 1, 4);  // the first index
  return out + elements_;
}
