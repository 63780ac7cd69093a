"""How the tests read a month file's stamps without mdreport, as
docs/mdreport.md says they are read: the kind of regulator clock (given, or
told by the records), then each record's instant the earliest its clock shows
that is later than the record before."""

import calendar
import datetime

UTC = datetime.timezone.utc


def standard_offset(instant, zone):
    """The zone's offset without daylight saving at instant."""
    local = instant.astimezone(zone)
    return local.utcoffset() - local.dst()


def in_spring_gap(wall, zone):
    """Whether no instant has this local wall time: the hour the spring change skips."""
    return all(wall.replace(tzinfo=zone, fold=fold).astimezone(UTC).astimezone(zone)
               .replace(tzinfo=None) != wall for fold in (0, 1))


def wall_of(year, month, minute):
    day, rest = divmod(minute, 1440)
    if day < 1 or day > calendar.monthrange(year, month)[1]:
        return None
    return datetime.datetime(year, month, day, rest // 60, rest % 60)


def clock_of(year, month, records, zone):
    """As docs/mdreport.md has it: with nothing else to go by, a stamp inside the
    skipped spring hour means a regulator that keeps standard time."""
    walls = (wall_of(year, month, minute) for minute, _, _ in records)
    return "standard" if any(w and in_spring_gap(w, zone) for w in walls) else "local"


def candidates(wall, zone, clock):
    """The instants a clock of that kind shows wall at, earliest first."""
    if clock == "standard":
        noon_before = wall.replace(tzinfo=UTC) - datetime.timedelta(hours=12)
        return [wall.replace(tzinfo=UTC) - standard_offset(noon_before, zone)]
    found = set()
    for fold in (0, 1):
        instant = wall.replace(tzinfo=zone, fold=fold).astimezone(UTC)
        if instant.astimezone(zone).replace(tzinfo=None) == wall:
            found.add(instant)
    return sorted(found)


def starts_of(year, month, records, zone, clock=None):
    """The instant each record's quarter hour begins (None for fillers and for
    records that cannot be placed): the earliest the clock shows its stamp at
    that is later than the record before, so the repeated autumn hour is its
    first pass and then its second, and a stamp out of order is not placed."""
    clock = clock or clock_of(year, month, records, zone)
    last = None
    starts = []
    for minute, _, _ in records:
        wall = wall_of(year, month, minute)
        start = None
        if wall is not None:
            start = next((t for t in candidates(wall, zone, clock) if last is None or t > last),
                         None)
            last = start or last
        starts.append(start)
    return starts


def month_start(year, month, zone, clock):
    """The instant the regulator's month begins."""
    return candidates(datetime.datetime(year, month, 1), zone, clock)[0]


def quarters_in_month(year, month, zone, clock):
    """The quarter hours of the regulator's month: each day 96 on a standard-time
    clock; on a local one an hour fewer or more on the days of a change."""
    after = (year + month // 12, month % 12 + 1)
    span = month_start(*after, zone, clock) - month_start(year, month, zone, clock)
    return int(span.total_seconds()) // 900
