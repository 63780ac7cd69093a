#pragma once
// The last resort for a month that no file would take: its image as lines of
// text on stderr, which under a service manager is the journal, and the way
// back from those lines to a month file.
//
// A dump is three kinds of line, each beginning "mdstation: dump PID NAME":
//
//   mdstation: dump 4711 MAR2024.DAT begin: 1 records, 12 bytes, crc32 afd336dd
//   mdstation: dump 4711 MAR2024.DAT 0: e25e00000000af0578001e00
//   mdstation: dump 4711 MAR2024.DAT end
//
// The data lines give the image's bytes in lower-case hex, 192 bytes (32
// records) a line, each after the offset of its first byte. The CRC-32 is
// the one gzip uses, of the whole image. The process id tells the dumps of
// two stations apart where their lines mix in one journal. Whatever stands
// before "mdstation: dump" (journalctl's time and host, our own time stamp)
// is no part of it.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "store/month_data.h"

// The lines of the month's dump, each for stderr as it stands.
std::vector<std::string> DumpLines(const TMonthData& month, long pid);

// Reads journal text and writes every whole dump in it as a file in the
// current directory: under its month file's name, or, where anything has
// that name, under NAME.restored, NAME.restored-2 and on; nothing is ever
// replaced. out receives a line per file written, err one per dump that is
// damaged or incomplete, or is not its month's file as the station writes it
// (its name in capitals, its header for the month it names); nothing is
// written for such a dump. Returns 0 when at
// least one dump was written and none failed, else 1.
int RestoreJournal(std::istream& in, std::ostream& out, std::ostream& err);

// The CRC-32 of gzip and zip (reflected, polynomial 0xEDB88320).
uint32_t Crc32(const void* data, std::size_t size);
