#!/usr/bin/env python3
"""Writes the seed inputs of the answer fuzz target into fuzz/corpus/answer_fuzz.

Each seed is one answer as it comes down the line, in the target's input
language: byte 0 the request kind (0 to 4) with the device record's
selector in its top three bits, byte 1 how many records were asked for,
then the answer's bytes from its length byte on.

Run: python3 fuzz/make_answer_seeds.py [output dir]
"""

import os
import struct
import sys

IDENTIFY, CONFIG, LIVE, RECORDS, DEVICE_RECORD = range(5)

# A spring month and the one before it, as the regulator numbers them.
MARCH_2024 = 2024 * 12 + 2
FEBRUARY_2024 = MARCH_2024 - 1


def answer(kind, wire, asked=0, selector=0):
    return bytes([kind | selector << 5, asked]) + bytes(wire)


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


def seeds():
    yield "identify_short", answer(IDENTIFY, frame(identification(b"")[:5]))
    yield "identify_too_long", answer(IDENTIFY, frame(identification(b"X" * 27)))
    yield "identify_empty_text", answer(IDENTIFY, frame(identification(b"")))
    yield "identify_full_text", answer(IDENTIFY, frame(identification(b"Y" * 25)))
    yield "configuration", answer(CONFIG, frame(configuration(0b11)))
    yield "configuration_no_limits", answer(CONFIG, frame(configuration(0b01, vt=0, nt=0)))
    yield "live_previous_month", answer(
        LIVE, frame(live(20, previous_records=50, previous_first=100)))
    yield "live_reload_unknown_tariff", answer(
        LIVE, frame(live(0, reload=1, current=0, previous=0, period=1800, tariff=7)))
    yield "records", answer(RECORDS, frame(records(FEBRUARY_2024, 100, 42)), asked=42)
    yield "records_more_than_asked", answer(RECORDS, frame(records(MARCH_2024, 0, 20)), asked=8)
    yield "device_record", answer(DEVICE_RECORD, frame(device_record(60)), selector=2)
    yield "device_record_long", answer(DEVICE_RECORD, frame(device_record(120)), selector=0)
    yield "device_record_no_stamp", answer(DEVICE_RECORD, frame(b"\x01\x02"), selector=1)
    yield "refused", answer(CONFIG, frame(configuration(), status=0x00))
    yield "garbled", answer(CONFIG, frame(configuration(), checksum=0x13))
    yield "wrong_length", answer(CONFIG, frame(configuration(), length=26))
    yield "empty_frame", answer(RECORDS, bytes([0x00, 0x00]), asked=1)
    yield "longest_frame_cut", answer(RECORDS, bytes([0xFF]) + bytes(range(200)), asked=42)
    # An answer of 255 body bytes: the receive index must reach its checksum.
    yield "longest_answer", answer(
        RECORDS, frame(records(MARCH_2024, 0, 42) + b"\x01\x02"), asked=42)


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
