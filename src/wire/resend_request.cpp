/*
 * Reads and writes a span of quarter-hour ends as JSON. ReadResendRequest bounds the payload and
 * its shape, then ReadEndSpan has End check each member by the record rule before the two are
 * compared. The first failure decides the reason, and the caller's span is written only on
 * success.
 */
#include "wire/resend_request.h"

#include "report/iso_time_writer.h"
#include "wire/iso_time.h"

namespace {

// A request is two short members; anything longer is no request.
constexpr std::size_t kLongestRequest = 256;

// Gives the end or fills refused, one or the other. A missing member, one that is no string and an
// unreadable time share one reason.
std::optional<int64_t> End(const TJsonValue& object, const char* name, int64_t received,
                           std::optional<TRecordRefusal>& refused) {
  const TJsonValue* v = object.Member(name);
  std::optional<TIsoTime> time;
  if (v && v->Type == TJsonValue::Kind::String) time = ParseIsoTime(v->String);
  if (!time) {
    refused = TRecordRefusal{TBadInputKind::WrongJson,
                             std::string("\"") + name + "\" is not an ISO 8601 time"};
    return std::nullopt;
  }
  if (auto why = RefuseEnd(time->Epoch, received)) {
    refused = TRecordRefusal{why->Kind, std::string("\"") + name + "\" " + why->Reason};
    return std::nullopt;
  }
  return time->Epoch;
}

}  // namespace

std::optional<TRecordRefusal> ReadEndSpan(const TJsonValue& object, const char* first,
                                          const char* last, int64_t received,
                                          TResendRequest& span) {
  std::optional<TRecordRefusal> refused;
  const std::optional<int64_t> from = End(object, first, received, refused);
  if (!from) return refused;
  const std::optional<int64_t> to = End(object, last, received, refused);
  if (!to) return refused;
  if (*from > *to) {
    return TRecordRefusal{TBadInputKind::OutOfRange,
                          std::string("\"") + first + "\" is after \"" + last + "\""};
  }
  // Equal ends pass, and so does a span of exactly 32 days, 2764800 seconds.
  if (*to - *from > kLongestResendSpan) {
    return TRecordRefusal{
        TBadInputKind::OutOfRange,
        "it spans more than " + std::to_string(kLongestResendSpan / 86400) + " days"};
  }
  span = TResendRequest{*from, *to};
  return std::nullopt;
}

std::optional<TResendRequest> ReadResendRequest(const std::string& payload, int64_t now,
                                                std::string& why) {
  bool tooMany = false;
  // The size is tested first, so an overlong payload is not parsed at all.
  const std::optional<TJsonValue> json =
      payload.size() > kLongestRequest ? std::nullopt : ParseJson(payload, 2, tooMany);
  // Two members with both names present leave no room for a third name.
  if (!json || tooMany || json->Type != TJsonValue::Kind::Object || json->Members.size() != 2 ||
      !json->Member("from") || !json->Member("to")) {
    why = "not {\"from\": END, \"to\": END}";
    return std::nullopt;
  }
  TResendRequest request;
  if (const auto refused = ReadEndSpan(*json, "from", "to", now, request)) {
    why = refused->Reason;
    return std::nullopt;
  }
  return request;
}

// Neither order nor span is checked here; ReadResendRequest on the other side refuses a range that
// breaks them.
std::string ResendRangeJson(time_t from, time_t to, bool utc) {
  return "{\"from\":\"" + IsoTime(from, utc) + "\",\"to\":\"" + IsoTime(to, utc) + "\"}";
}
