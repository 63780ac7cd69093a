#pragma once
// The little JSON the feed publishes, read back: objects, strings, numbers,
// null and booleans. Enough to check a payload field by field, and strict
// enough that anything else is refused rather than guessed at.

#include <map>
#include <optional>
#include <string>

struct TJsonValue {
  enum class Kind { Null, Bool, Number, String, Object, Other };
  Kind Type = Kind::Null;
  bool Bool = false;
  double Number = 0;
  // A number as written, so that 12.0 and 12 can be told apart.
  bool Integral = false;
  std::string String;
  std::map<std::string, TJsonValue> Members;

  const TJsonValue* Member(const std::string& name) const;
};

// The whole of text as one JSON value; nothing for anything else (trailing
// bytes, a duplicate member, nesting deeper than a payload needs). Reading
// stops at an object's member past mostMembers, with tooMany set, so that
// a payload of many small members costs no more than the bytes it came in.
std::optional<TJsonValue> ParseJson(const std::string& text, std::size_t mostMembers,
                                    bool& tooMany);
