/*
 * Gives each kind of bad input a fixed phrase for use in messages, as a string literal that the
 * caller must not free.
 */
#include "wire/bad_input_kind.h"

const char* BadInputName(TBadInputKind kind) {
  switch (kind) {
    case TBadInputKind::WrongJson:
      return "not the feed's JSON";
    case TBadInputKind::NotQuarterEnd:
      return "a time that ends no quarter hour";
    case TBadInputKind::OutOfRange:
      return "a value out of range";
    case TBadInputKind::UnknownTopic:
      return "a topic of no known station";
    case TBadInputKind::OutsideWindow:
      return "a time outside the window";
    case TBadInputKind::TooLarge:
      return "a payload too large";
    case TBadInputKind::TooManyMembers:
      return "an object of too many members";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}
