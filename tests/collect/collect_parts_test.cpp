/*
 * Tests the collector's parts that need neither a broker nor a database: the log of refused input,
 * the batch of records, the two encodings of PostgreSQL arrays and the command line. Times are
 * passed in as plain numbers, so an hour goes by without waiting. The command-line tests go from
 * the words to the filled TCollectCommand, including the client id made from host and prefixes and
 * the day given to --since.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/bad_input_log.h"
#include "collect/collect_command.h"
#include "collect/pg_array.h"
#include "collect/pg_binary_array.h"
#include "collect/record_batch.h"

namespace {

// The first WrongJson at 1000 opens that kind's hour, so those at 1001 and 4000 are counted and
// not written. OutOfRange has an hour of its own and is written at once.
TEST(CollectBadInputLog, WritesOncePerKindPerHourAndCountsTheRest) {
  std::vector<std::string> lines;
  TBadInputLog log([&](const std::string& line) { lines.push_back(line); });
  log.Add(TBadInputKind::WrongJson, "first", 1000);
  log.Add(TBadInputKind::WrongJson, "second", 1001);
  log.Add(TBadInputKind::OutOfRange, "range", 1002);
  log.Add(TBadInputKind::WrongJson, "third", 4000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("first"), std::string::npos);
  EXPECT_NE(lines[1].find("range"), std::string::npos);
  // 3599 seconds after the first line the hour is still open; at 4600 it is over, and the two held
  // back are summed up in one line.
  log.Tick(4599);
  EXPECT_EQ(lines.size(), 2u);
  log.Tick(4600);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("ignored 2 more of not the feed's JSON"), std::string::npos) << lines[2];
  // A new hour opens with the next one, written with its reason again.
  log.Add(TBadInputKind::WrongJson, "fourth", 4700);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[3].find("fourth"), std::string::npos);
  // The total covers written and held-back entries alike: 1000, 1001, 4000 and 4700.
  EXPECT_EQ(log.Total(TBadInputKind::WrongJson), 4u);
  EXPECT_EQ(log.Total(TBadInputKind::OutOfRange), 1u);
}

// Add returns true when the batch can stand for the record: a new one, or an exact repeat, which
// is not stored again. A different reading for the same station and end gives false. The same end
// at another station is a separate entry, so the size is 2.
TEST(CollectRecordBatch, HoldsEachQuarterHourOnce) {
  TRecordBatch batch;
  TCollectedRecord a{"s", 900, "1970-01-01", 5, 6, false, false};
  TCollectedRecord other = a;
  other.Channel1 = 7;
  TCollectedRecord elsewhere = a;
  elsewhere.Station = "t";
  EXPECT_TRUE(batch.Add(a));
  EXPECT_TRUE(batch.Add(a));
  EXPECT_FALSE(batch.Add(other));
  EXPECT_TRUE(batch.Add(elsewhere));
  EXPECT_EQ(batch.Size(), 2u);
  batch.Clear();
  // The record refused above goes in now, as Clear also forgets which quarter hours were held.
  EXPECT_TRUE(batch.Add(other));
}

// The text NULL has to be quoted, since the bare word stands for a missing value. Quotes and
// backslashes inside an element get a backslash; commas and braces need no more than the quotes
// around it.
TEST(CollectPgArray, QuotesWhatAnArrayLiteralWouldMisread) {
  TPgArray text;
  text.Add(std::string("a,b"));
  text.Add(std::string("say \"hi\" \\ {x}"));
  text.Add(std::string("NULL"));
  text.AddNull();
  EXPECT_EQ(text.Text(), R"({"a,b","say \"hi\" \\ {x}","NULL",NULL})");
  TPgArray numbers;
  numbers.Add(std::optional<int32_t>(-3));
  numbers.Add(std::optional<int64_t>());
  numbers.Add(true);
  EXPECT_EQ(numbers.Text(), "{-3,NULL,t}");
  EXPECT_EQ(TPgArray().Text(), "{}");
}

TEST(CollectPgBinaryArray, WritesPostgresBinaryArrayFormat) {
  using E = TPgBinaryArray::TElement;
  // The length is given because the literal holds zero bytes, at the first of which the
  // constructor without a length would stop.
  const std::string header = std::string("\0\0\0\1", 4);  // one dimension
  const std::string first = std::string("\0\0\0\1", 4);   // indexed from 1
  struct Case {
    const char* what;
    TPgBinaryArray array;
    std::string bytes;
  };
  TPgBinaryArray instants(E::TimestampTz);
  instants.AddInstant(946684801);  // 2000-01-01T00:00:01Z: a million microseconds
  // One second before 2000 is minus a million microseconds, the bytes ff ff ff ff ff f0 bd c0
  // below. Instants on both sides of the epoch check the sign.
  instants.AddInstant(946684799);
  TPgBinaryArray dates(E::Date);
  // Dates count days from 2000-01-01, so these two are 1 and -1. The refused "March" adds no
  // element: the expected count stays 2.
  ASSERT_TRUE(dates.AddDate("2000-01-02"));
  ASSERT_TRUE(dates.AddDate("1999-12-31"));
  EXPECT_FALSE(dates.AddDate("March"));
  TPgBinaryArray numbers(E::Integer);
  numbers.AddInteger(-2);
  // A missing value is written as the length -1 with no bytes after it, and it sets the flag in
  // the header. The empty text below has length 0 instead and leaves that flag clear.
  numbers.AddInteger(std::nullopt);
  TPgBinaryArray texts(E::Text);
  texts.AddText("h\"1,");
  texts.AddText("");
  TPgBinaryArray flags(E::Boolean);
  flags.AddBoolean(true);
  flags.AddBoolean(false);
  const Case cases[] = {
      {"instants", instants,
       header + std::string("\0\0\0\0\0\0\x04\xa0", 8) + std::string("\0\0\0\2", 4) + first +
           std::string("\0\0\0\x08\0\0\0\0\0\x0f\x42\x40", 12) +
           std::string("\0\0\0\x08\xff\xff\xff\xff\xff\xf0\xbd\xc0", 12)},
      {"dates", dates,
       header + std::string("\0\0\0\0\0\0\x04\x3a", 8) + std::string("\0\0\0\2", 4) + first +
           std::string("\0\0\0\x04\0\0\0\x01", 8) + std::string("\0\0\0\x04\xff\xff\xff\xff", 8)},
      {"integers with a NULL", numbers,
       header + std::string("\0\0\0\1\0\0\0\x17", 8) + std::string("\0\0\0\2", 4) + first +
           std::string("\0\0\0\x04\xff\xff\xff\xfe", 8) + std::string("\xff\xff\xff\xff", 4)},
      {"text as it is", texts,
       header + std::string("\0\0\0\0\0\0\0\x19", 8) + std::string("\0\0\0\2", 4) + first +
           std::string("\0\0\0\x04h\"1,", 8) + std::string("\0\0\0\0", 4)},
      {"booleans", flags,
       header + std::string("\0\0\0\0\0\0\0\x10", 8) + std::string("\0\0\0\2", 4) + first +
           std::string("\0\0\0\x01\x01\0\0\0\x01\0", 10)},
      {"empty", TPgBinaryArray(E::Boolean), std::string("\0\0\0\0\0\0\0\0\0\0\0\x10", 12)},
  };
  // The empty array's bytes end after the element type: with no dimensions there is neither a
  // count nor a first index.
  for (const Case& c : cases) EXPECT_EQ(c.array.Bytes(), c.bytes) << c.what;
}

TEST(CollectCommandLine, TakesPrefixesOfOneBrokerAndTheImport) {
  TCollectCommand c;
  std::string error;
  ASSERT_TRUE(
      ParseCollectCommand({"--live-history", "mqtt://b:1884/site", "mqtt://b:1884/x/y"}, c, error))
      << error;
  EXPECT_EQ(c.Type, TCollectCommand::Kind::Serve);
  EXPECT_TRUE(c.Serve.LiveHistory);
  EXPECT_EQ(c.Serve.Broker.Host, "b");
  EXPECT_EQ(c.Serve.Broker.Port, 1884);
  EXPECT_EQ(c.Serve.Prefixes, (std::vector<std::string>{"site", "x/y"}));
  // rfind with position 0 tests whether the id starts with this text; the rest depends on the host
  // and the prefixes.
  EXPECT_EQ(c.Serve.ClientId.rfind("mdcollect-", 0), 0u);

  TCollectCommand plain;
  ASSERT_TRUE(ParseCollectCommand({"mqtt://b", "--client-id", "one"}, plain, error)) << error;
  // A URL without a path yields the prefix "mdstation".
  EXPECT_EQ(plain.Serve.Prefixes, std::vector<std::string>{"mdstation"});
  EXPECT_EQ(plain.Serve.ClientId, "one");

  TCollectCommand import;
  ASSERT_TRUE(ParseCollectCommand({"import", "--station", "a", "dir", "F.DAT"}, import, error));
  EXPECT_EQ(import.Type, TCollectCommand::Kind::Import);
  EXPECT_EQ(import.Station, "a");
  EXPECT_EQ(import.Paths, (std::vector<std::string>{"dir", "F.DAT"}));

  // In order: no words, two different brokers, a login inside the URL, a password option, an
  // import without a station and an import without paths.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"mqtt://a/x", "mqtt://b/y"},
      {"mqtt://user:secret@b/x"},
      {"--password", "x", "mqtt://b/x"},
      {"import", "dir"},
      {"import", "--station", "a"},
  };
  for (const auto& args : refused) {
    TCollectCommand r;
    EXPECT_FALSE(ParseCollectCommand(args, r, error)) << (args.empty() ? "" : args[0]);
  }
}

// The collector subscribes to PREFIX/#, which MQTT must be able to carry;
// it publishes nothing, so the feed's longer topics do not bound it.
TEST(CollectCommandLine, APrefixIsTakenWhereItsSubscriptionFits) {
  // The subscription adds two bytes, "/#": 65533 makes 65535 and fits, 65534 makes 65536 and does
  // not.
  for (const std::size_t size : {std::size_t{100}, std::size_t{65500}, std::size_t{65533},
                                 std::size_t{65534}, std::size_t{65536}}) {
    TCollectCommand command;
    std::string error;
    EXPECT_EQ(ParseCollectCommand({"mqtt://b/" + std::string(size, 'p')}, command, error),
              size + 2 <= 65535)
        << size;
  }
}

TEST(CollectCommandLine, DefaultClientIdIsOnePerHostAndSetOfPrefixes) {
  const std::string site = DefaultClientId("hall", {"site", "x/y"});
  EXPECT_EQ(site.rfind("mdcollect-hall-", 0), 0u) << site;
  // The same set in another order, or named twice, is the same session.
  EXPECT_EQ(DefaultClientId("hall", {"x/y", "site", "site"}), site);
  // Each row differs from the first id in host or prefixes. "sitex/y" is what "site" and "x/y"
  // become when joined without a separator, so the id must keep the borders between prefixes.
  for (const auto& [host, prefixes] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"hall", {"site"}},
           {"hall", {"x/y"}},
           {"hall", {"site", "x/y", "z"}},
           {"hall", {"sitex/y"}},
           {"office", {"site", "x/y"}},
       }) {
    EXPECT_NE(DefaultClientId(host, prefixes), site) << host << " " << prefixes[0];
  }

  TCollectCommand a, b;
  std::string error;
  ASSERT_TRUE(ParseCollectCommand({"mqtt://b/site"}, a, error)) << error;
  ASSERT_TRUE(ParseCollectCommand({"mqtt://b/other"}, b, error)) << error;
  EXPECT_NE(a.Serve.ClientId, b.Serve.ClientId);

  TCollectCommand end;
  ASSERT_TRUE(ParseCollectCommand({"--end-session", "mqtt://b/site"}, end, error)) << error;
  EXPECT_EQ(end.Type, TCollectCommand::Kind::EndSession);
  // A broker knows a session by its client id, so ending one works only when the same URL leads to
  // the same id as serving did.
  EXPECT_EQ(end.Serve.ClientId, a.Serve.ClientId);
  TCollectCommand noBroker;
  EXPECT_FALSE(ParseCollectCommand({"--end-session"}, noBroker, error));
}

}  // namespace

// The day is the collector's own (the stations' zone): its midnight there.
TEST(CollectCommandLine, SinceIsTheStartOfADayOnTheCollectorsClock) {
  // The expected instants hold in this zone alone; tzset makes the C library take up the changed
  // variable.
  setenv("TZ", "Europe/Bratislava", 1);
  tzset();
  const struct {
    const char* Day;
    // Midnight in March is at UTC+1 and in July at UTC+2, so these lie 3600 and 7200 seconds
    // before midnight UTC. 2000-01-01 is the earliest day tried that is taken.
    int64_t Since;
  } taken[] = {{"2027-03-01", 1803855600}, {"2027-07-01", 1814392800}, {"2000-01-01", 946681200}};
  std::string error;
  for (const auto& t : taken) {
    TCollectCommand c;
    ASSERT_TRUE(ParseCollectCommand({"--since", t.Day, "mqtt://b/site"}, c, error)) << error;
    EXPECT_EQ(c.Serve.Since, t.Since) << t.Day;
  }
  TCollectCommand plain;
  ASSERT_TRUE(ParseCollectCommand({"mqtt://b/site"}, plain, error));
  // Without the option Since stays 0.
  EXPECT_EQ(plain.Serve.Since, 0);
  // A day before 2000, a day February lacks, a month without its leading zero, a time after the
  // day and a plain word are each refused, with the option named in the error.
  for (const char* day :
       {"1999-12-31", "2027-02-30", "2027-3-01", "2027-03-01T00:00", "yesterday"}) {
    TCollectCommand c;
    EXPECT_FALSE(ParseCollectCommand({"--since", day, "mqtt://b/site"}, c, error)) << day;
    EXPECT_NE(error.find("--since"), std::string::npos) << error;
  }
  TCollectCommand missing;
  EXPECT_FALSE(ParseCollectCommand({"mqtt://b/site", "--since"}, missing, error));
}
