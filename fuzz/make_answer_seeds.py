#!/usr/bin/env python3
"""Writes the seed inputs of the answer fuzz target into fuzz/corpus/answer_fuzz.

Each seed is a conversation from the first request on, in the target's input
language: chunks of [control][length][bytes]. Control bit 0 makes the bytes
the payload of a good answer (length byte, status 0x80, checksum added);
without it the bytes go to the line raw. Bit 1 asks for a device record
(selector in bits 6 and 7), bit 2 keeps the files closed while the chunk is
handled, bits 3 to 5 let ticks pass afterwards.

Run: python3 fuzz/make_answer_seeds.py [output dir]
"""

import os
import struct
import sys

GOOD = 0x01
ASK_RECORD = 0x02
FILES_CLOSED = 0x04

# A spring month and the one before it, as the regulator numbers them.
MARCH_2024 = 2024 * 12 + 2
FEBRUARY_2024 = MARCH_2024 - 1


def chunk(control, data):
    assert len(data) <= 255
    return bytes([control, len(data)]) + bytes(data)


def good(payload, control=0):
    return chunk(GOOD | control, payload)


def stamp(month, day, hour, minute):
    return struct.pack("<HH", day * 1440 + hour * 60 + minute, month)


def identification(text=b"Regulator maxima RM-8"):
    return bytes([0x52, 0x4D, 0x08, 0x03, 0x01, 0x17]) + text


def configuration(channel_flags=0b10, vt=400, nt=250):
    return (bytes(8) + stamp(MARCH_2024, 1, 8, 0) + stamp(FEBRUARY_2024, 1, 0, 0) +
            bytes([0, 8, 12, channel_flags]) + struct.pack("<HH", vt, nt))


def live(current_records, previous_records=0, previous_first=0, reload=0,
         current=MARCH_2024, previous=FEBRUARY_2024, period=754, tariff=0):
    body = bytes([reload]) + stamp(current, 2, 10, 30)
    body += struct.pack("<HHHBB", period, 389, 371, 3, tariff)
    body += struct.pack("<HH", 412, 0xFFFF)
    body += stamp(current, 1, 9, 15) + stamp(current, 1, 23, 0)
    body += struct.pack("<HHHHH", current, previous, current_records, previous_records,
                        previous_first)
    assert len(body) == 35
    return body


def records(month, first, count):
    out = b""
    for i in range(count):
        position = first + i
        minute = (position // 96 + 1) * 1440 + (position % 96) * 15 + 15
        out += struct.pack("<HHH", minute, 200 + position % 150, 40 + position % 60)
    return out


def device_record(entries):
    body = stamp(MARCH_2024, 2, 10, 15)
    for i in range(entries):
        body += bytes([min(255, i * 2), i % 9])
    return body


def frame(payload, status=0x80, checksum=None, length=None):
    body = bytes([status]) + payload
    if checksum is None:
        checksum = sum(body) & 0xFF
    return bytes([len(body) if length is None else length]) + body + bytes([checksum])


START = good(identification()) + good(configuration())


def seeds():
    yield "identify_bounds", (
        good(identification(b"")[:5]) +         # length byte 6: asked again
        good(identification(b"X" * 27)) +       # length byte 33: asked again
        good(identification(b"")) +             # length byte 7: an empty text
        good(configuration()))
    yield "identify_full_text", good(identification(b"Y" * 25)) + good(configuration(0b11))
    # The previous month with lost positions: fillers, then 42 and 8 records
    # from position 100, then the current month from its first record.
    yield "previous_then_current", (
        START +
        good(live(20, previous_records=50, previous_first=100)) +
        good(records(FEBRUARY_2024, 100, 42)) +
        good(live(20, previous_records=50, previous_first=100)) +
        good(records(FEBRUARY_2024, 142, 8)) +
        good(live(20, previous_records=50, previous_first=100)) +
        good(records(MARCH_2024, 0, 20)) +
        good(live(20, previous_records=50, previous_first=100)))
    yield "device_record", (
        START + good(live(0, current=0xFFFF, previous=0), ASK_RECORD | (2 << 6)) +
        good(device_record(60)) +
        good(live(0, current=0xFFFF, previous=0), ASK_RECORD | (0 << 6)) +
        good(device_record(120)))
    yield "reload_and_tariff", (
        START + good(live(0, reload=1, current=0, previous=0, period=1800, tariff=1)) +
        good(configuration(0b01, vt=0, nt=0)) +
        good(live(0, current=0, previous=0, tariff=7)))
    # Records fetched while the files are closed wait until they may be written.
    yield "files_closed", (
        START + good(live(30, current=MARCH_2024, previous=0)) +
        good(records(MARCH_2024, 0, 30), FILES_CLOSED | (3 << 3)) +
        good(live(30, current=MARCH_2024, previous=0)))
    yield "line_faults", (
        good(identification()) +
        chunk(0, frame(configuration(), status=0x00)) +               # refused
        chunk(0, frame(configuration(), checksum=0x13)) +             # garbled
        chunk(0 | (7 << 3), frame(configuration(), length=26)) +      # wrong length
        chunk(0 | (7 << 3), b"") + chunk(0 | (7 << 3), b"") +          # silence
        chunk(0, bytes([0x00, 0x00])) +                               # empty frame
        good(configuration()) +
        chunk(0, bytes([0xFF]) + bytes(range(200))))                  # longest frame, cut
    # An answer of 255 body bytes: the receive index must reach its checksum.
    long_payload = records(MARCH_2024, 0, 42) + b"\x01\x02"
    yield "longest_answer", (
        START + good(live(50, current=MARCH_2024, previous=0)) + good(long_payload))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "answer_fuzz")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
