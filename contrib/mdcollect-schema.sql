-- The schema mdcollect writes into (mdcollect --init runs this file; running
-- it again changes nothing). Quarter hours are keyed by (station, month,
-- quarter_end) and partitioned by the station's own month, the one the views
-- and a site's queries ask for, so that a month's query reads its partition
-- only and an old month can be detached as a table of its own. The views
-- read small rollups kept up in the same transaction as the records.

CREATE TABLE IF NOT EXISTS md_station (
  station text PRIMARY KEY,
  first_seen timestamptz NOT NULL DEFAULT now()
);

-- A database made when md_quarter was partitioned by the UTC month of
-- quarter_end: its table and partitions are renamed out of the way here, and
-- their rows moved into the new layout further down, all in the one
-- transaction --init runs this file in.
DO $$
DECLARE
  old_index record;
  old_part record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_partitioned_table p
                   JOIN pg_attribute a ON a.attrelid = p.partrelid AND a.attnum = p.partattrs[0]
                  WHERE p.partrelid = to_regclass('md_quarter') AND a.attname = 'quarter_end') THEN
    RETURN;
  END IF;
  FOR old_index IN
    SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid
     WHERE i.indrelid = 'md_quarter'::regclass
        OR i.indrelid IN (SELECT inhrelid FROM pg_inherits WHERE inhparent = 'md_quarter'::regclass)
  LOOP
    EXECUTE format('ALTER INDEX %I RENAME TO %I', old_index.relname,
                   'md_quarter_utc' || substr(old_index.relname, 11));
  END LOOP;
  FOR old_part IN
    SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid
     WHERE i.inhparent = 'md_quarter'::regclass
  LOOP
    EXECUTE format('ALTER TABLE %I RENAME TO %I', old_part.relname,
                   'md_quarter_utc' || substr(old_part.relname, 11));
  END LOOP;
  ALTER TABLE md_quarter RENAME TO md_quarter_utc;
END $$;

-- One row per record of a station's month files; channel values in kW (kVAr
-- where reactive), NULL for a reading the regulator did not have. month is
-- the station's own calendar month that the quarter hour belongs to (the
-- month file it lies in), and the partition key: one month's query reads
-- one partition.
CREATE TABLE IF NOT EXISTS md_quarter (
  station text NOT NULL,
  quarter_end timestamptz NOT NULL,
  month date NOT NULL,
  channel1 integer,
  channel2 integer,
  reactive1 boolean NOT NULL,
  reactive2 boolean NOT NULL,
  PRIMARY KEY (station, month, quarter_end)
) PARTITION BY RANGE (month);

-- A record's station is one of md_station, as a foreign key would have it,
-- but checked once per statement over its rows: a key checked row by row
-- took two fifths of the time a batch's insert took. The stations are
-- locked as a key's check locks them, so that one deleted meanwhile waits
-- for the records and then finds them. The statement's rows are read once,
-- for their few names: reading them twice, to lock and to look up, took
-- three to five times as long.
ALTER TABLE md_quarter DROP CONSTRAINT IF EXISTS md_quarter_station_fkey;

CREATE OR REPLACE FUNCTION md_quarter_station_check() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  names text[];
  missing text;
BEGIN
  SELECT array_agg(DISTINCT station) INTO names FROM added;
  PERFORM 1 FROM md_station s WHERE s.station = ANY (names) ORDER BY s.station FOR KEY SHARE OF s;
  SELECT n INTO missing FROM unnest(names) n
   WHERE NOT EXISTS (SELECT 1 FROM md_station s WHERE s.station = n) LIMIT 1;
  IF FOUND THEN
    RAISE foreign_key_violation USING
      MESSAGE = format('md_quarter: station %L is not in md_station', missing);
  END IF;
  RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER md_quarter_station_added AFTER INSERT ON md_quarter
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION md_quarter_station_check();
CREATE OR REPLACE TRIGGER md_quarter_station_changed AFTER UPDATE ON md_quarter
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION md_quarter_station_check();

-- A station whose name leaves md_station (deleted or renamed) while it has
-- records. Only names that are gone are looked for: the collector updates
-- md_station's other columns often.
CREATE OR REPLACE FUNCTION md_station_quarters_check() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  kept text;
BEGIN
  WITH gone AS (SELECT station FROM removed EXCEPT SELECT station FROM md_station)
  SELECT g.station INTO kept FROM gone g
   WHERE EXISTS (SELECT 1 FROM md_quarter q WHERE q.station = g.station) LIMIT 1;
  IF FOUND THEN
    RAISE foreign_key_violation USING
      MESSAGE = format('md_station: station %L still has records in md_quarter', kept);
  END IF;
  RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER md_station_removed AFTER DELETE ON md_station
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION md_station_quarters_check();
CREATE OR REPLACE TRIGGER md_station_changed AFTER UPDATE ON md_station
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION md_station_quarters_check();

-- A record that came again with other values than those stored: the stored
-- ones stay, and this keeps the first other version so that it is logged once.
CREATE TABLE IF NOT EXISTS md_conflict (
  station text NOT NULL,
  quarter_end timestamptz NOT NULL,
  channel1 integer,
  channel2 integer,
  reactive1 boolean NOT NULL,
  reactive2 boolean NOT NULL,
  seen timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (station, quarter_end)
);

-- The partition of md_quarter for the station's month m, made when the
-- first record of that month comes; false when a table of its name is there
-- but detached (an archived month, whose records are not taken again). The
-- lock keeps two writers from making the same one.
DROP FUNCTION IF EXISTS md_quarter_partition(timestamptz);
CREATE OR REPLACE FUNCTION md_quarter_partition(m date) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  lo date := date_trunc('month', m);
  part text := 'md_quarter_' || to_char(m, 'YYYY_MM');
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext('md_quarter_partition'));
  IF to_regclass(quote_ident(part)) IS NULL THEN
    EXECUTE format('CREATE TABLE %I PARTITION OF md_quarter FOR VALUES FROM (%L) TO (%L)',
                   part, lo, lo + interval '1 month');
    RETURN true;
  END IF;
  RETURN EXISTS (SELECT 1 FROM pg_inherits
                  WHERE inhrelid = to_regclass(quote_ident(part))
                    AND inhparent = 'md_quarter'::regclass);
END $$;

-- The latest live values of each station.
CREATE TABLE IF NOT EXISTS md_live (
  station text PRIMARY KEY REFERENCES md_station,
  received timestamptz NOT NULL,
  clock timestamptz,
  period_seconds integer,
  power integer NOT NULL,
  average_power integer NOT NULL,
  percent integer,
  stage integer NOT NULL,
  tariff text,
  max_vt integer,
  max_vt_start timestamptz,
  max_nt integer,
  max_nt_start timestamptz,
  link text NOT NULL
);

-- Each station's row is rewritten every second. With half of each page
-- left free, the new version of a row fits beside the old one and no index
-- changes (a HOT update), and the old ones are pruned as the page is read:
-- the table stays the size of its rows. Vacuum every thousand dead rows
-- (seconds, on a site) rather than at a fifth of a table this small, so
-- that what pruning cannot take, behind a long query, goes soon too.
ALTER TABLE md_live SET (fillfactor = 50, autovacuum_vacuum_scale_factor = 0,
                         autovacuum_vacuum_threshold = 1000);

-- Every live message, only with mdcollect --live-history.
CREATE TABLE IF NOT EXISTS md_live_history (LIKE md_live);
CREATE INDEX IF NOT EXISTS md_live_history_station ON md_live_history (station, received);

-- The month's highest quarter hour in each tariff as the regulator reports
-- it in its live values: the month files do not say which quarter hours
-- were VT and which NT, the regulator does.
CREATE TABLE IF NOT EXISTS md_tariff_peak (
  station text NOT NULL REFERENCES md_station,
  month date NOT NULL,
  tariff text NOT NULL CHECK (tariff IN ('VT', 'NT')),
  peak integer NOT NULL,
  quarter_start timestamptz NOT NULL,
  PRIMARY KEY (station, month, tariff)
);

-- A site: a named group of stations whose feeders are billed together.
CREATE TABLE IF NOT EXISTS md_site_station (
  site text NOT NULL,
  station text NOT NULL REFERENCES md_station,
  PRIMARY KEY (site, station)
);

-- The rollups the views read, kept up by triggers in the same transaction
-- as the rows of md_quarter and md_site_station they rest on, whoever writes
-- them (the collector, an import, psql). A detached month's figures stay
-- here; deleting its rows of md_quarter before detaching takes them out.
--
-- Each station's highest quarter hour of channel 1 per month (the first
-- that reached it).
CREATE TABLE IF NOT EXISTS md_month_peak (
  station text NOT NULL,
  month date NOT NULL,
  peak integer NOT NULL,
  quarter_end timestamptz NOT NULL,
  PRIMARY KEY (station, month)
);

-- Per site and quarter hour: the sum of its stations' channel 1 and how many
-- had a reading. The index gives a month's highest sum as its first entry:
-- a site-month's coincident peak is one look-up.
CREATE TABLE IF NOT EXISTS md_site_quarter (
  site text NOT NULL,
  month date NOT NULL,
  quarter_end timestamptz NOT NULL,
  total bigint NOT NULL,
  stations integer NOT NULL,
  PRIMARY KEY (site, month, quarter_end)
);
CREATE INDEX IF NOT EXISTS md_site_quarter_highest
  ON md_site_quarter (site, month, total DESC, quarter_end);

-- The rows that came into md_quarter (added) or left it (removed), in the
-- rollups. A sum is taken from or added to as a whole row, sorted, so that two
-- writers lock the sums in the same order; a monthly peak that may have left
-- is found again from its month's partition.
CREATE OR REPLACE FUNCTION md_quarter_rollup() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('DELETE', 'UPDATE') THEN
    UPDATE md_site_quarter t SET total = t.total - r.total, stations = t.stations - r.stations
      FROM (SELECT s.site, o.month, o.quarter_end, sum(o.channel1) AS total, count(*) AS stations
              FROM removed o JOIN md_site_station s ON s.station = o.station
             WHERE o.channel1 IS NOT NULL AND NOT o.reactive1
             GROUP BY 1, 2, 3) r
     WHERE t.site = r.site AND t.month = r.month AND t.quarter_end = r.quarter_end;
    DELETE FROM md_site_quarter t WHERE t.stations = 0
       AND (t.site, t.month, t.quarter_end) IN
           (SELECT s.site, o.month, o.quarter_end FROM removed o JOIN md_site_station s USING (station));
    PERFORM md_month_peak_find(o.station, o.month)
       FROM (SELECT DISTINCT station, month FROM removed) o ORDER BY o.station, o.month;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO md_site_quarter AS t (site, month, quarter_end, total, stations)
    SELECT s.site, a.month, a.quarter_end, sum(a.channel1), count(*)
      FROM added a JOIN md_site_station s ON s.station = a.station
     WHERE a.channel1 IS NOT NULL AND NOT a.reactive1
     GROUP BY 1, 2, 3
     ORDER BY 1, 2, 3
    ON CONFLICT (site, month, quarter_end) DO UPDATE
      SET total = t.total + EXCLUDED.total, stations = t.stations + EXCLUDED.stations;
    INSERT INTO md_month_peak AS t (station, month, peak, quarter_end)
    SELECT DISTINCT ON (station, month) station, month, channel1, quarter_end
      FROM added
     WHERE channel1 IS NOT NULL AND NOT reactive1
     ORDER BY station, month, channel1 DESC, quarter_end
    ON CONFLICT (station, month) DO UPDATE
      SET peak = EXCLUDED.peak, quarter_end = EXCLUDED.quarter_end
      WHERE EXCLUDED.peak > t.peak OR (EXCLUDED.peak = t.peak AND EXCLUDED.quarter_end < t.quarter_end);
  END IF;
  RETURN NULL;
END $$;

-- A station-month's peak again from its rows (its partition only).
CREATE OR REPLACE FUNCTION md_month_peak_find(s text, m date) RETURNS void
LANGUAGE sql AS $$
  DELETE FROM md_month_peak WHERE station = s AND month = m;
  INSERT INTO md_month_peak (station, month, peak, quarter_end)
  SELECT station, month, channel1, quarter_end FROM md_quarter
   WHERE station = s AND month = m AND channel1 IS NOT NULL AND NOT reactive1
   ORDER BY channel1 DESC, quarter_end LIMIT 1;
$$;

CREATE OR REPLACE TRIGGER md_quarter_added AFTER INSERT ON md_quarter
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION md_quarter_rollup();
CREATE OR REPLACE TRIGGER md_quarter_removed AFTER DELETE ON md_quarter
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION md_quarter_rollup();
CREATE OR REPLACE TRIGGER md_quarter_changed AFTER UPDATE ON md_quarter
  REFERENCING OLD TABLE AS removed NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION md_quarter_rollup();

-- A station that joins a site brings its sums along, one that leaves takes them.
CREATE OR REPLACE FUNCTION md_site_station_rollup() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('DELETE', 'UPDATE') THEN
    UPDATE md_site_quarter t SET total = t.total - r.total, stations = t.stations - r.stations
      FROM (SELECT o.site, q.month, q.quarter_end, sum(q.channel1) AS total, count(*) AS stations
              FROM removed o JOIN md_quarter q ON q.station = o.station
             WHERE q.channel1 IS NOT NULL AND NOT q.reactive1
             GROUP BY 1, 2, 3) r
     WHERE t.site = r.site AND t.month = r.month AND t.quarter_end = r.quarter_end;
    DELETE FROM md_site_quarter t WHERE t.stations = 0 AND t.site IN (SELECT site FROM removed);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO md_site_quarter AS t (site, month, quarter_end, total, stations)
    SELECT a.site, q.month, q.quarter_end, sum(q.channel1), count(*)
      FROM added a JOIN md_quarter q ON q.station = a.station
     WHERE q.channel1 IS NOT NULL AND NOT q.reactive1
     GROUP BY 1, 2, 3
     ORDER BY 1, 2, 3
    ON CONFLICT (site, month, quarter_end) DO UPDATE
      SET total = t.total + EXCLUDED.total, stations = t.stations + EXCLUDED.stations;
  END IF;
  RETURN NULL;
END $$;

CREATE OR REPLACE TRIGGER md_site_station_added AFTER INSERT ON md_site_station
  REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION md_site_station_rollup();
CREATE OR REPLACE TRIGGER md_site_station_removed AFTER DELETE ON md_site_station
  REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION md_site_station_rollup();
CREATE OR REPLACE TRIGGER md_site_station_changed AFTER UPDATE ON md_site_station
  REFERENCING OLD TABLE AS removed NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION md_site_station_rollup();

-- Each station's monthly peaks: tariff 'all' is channel 1's highest quarter
-- hour of the month from the records (the first that reached it), 'VT' and
-- 'NT' the regulator's own per tariff.
CREATE OR REPLACE VIEW md_monthly_peak AS
  SELECT station, month, 'all'::text AS tariff, peak, quarter_end
    FROM md_month_peak
  UNION ALL
  SELECT station, month, tariff, peak, quarter_start + interval '15 minutes'
    FROM md_tariff_peak;

-- The mean of the last twelve monthly peaks (months with records) up to each
-- month: the figure a capacity tariff bills.
CREATE OR REPLACE VIEW md_twelve_month_mean AS
  SELECT station, month, peak,
         round(avg(peak) OVER w, 1) AS mean_of_twelve,
         count(*) OVER w AS months
    FROM md_month_peak
  WINDOW w AS (PARTITION BY station ORDER BY month ROWS BETWEEN 11 PRECEDING AND CURRENT ROW);

-- Per site and month: the highest sum of its stations' channel 1 in one
-- quarter hour (the first such quarter hour), beside the sum of their
-- separate monthly peaks; the difference is what the site gains by the
-- feeders not peaking together. md_coincident_peak below adds whether the
-- month is complete.
CREATE OR REPLACE VIEW md_coincident_sum AS
  WITH separate AS (
    SELECT s.site, p.month, sum(p.peak) AS total
      FROM md_site_station s
      JOIN md_month_peak p ON p.station = s.station
     GROUP BY s.site, p.month)
  SELECT p.site, p.month, c.total AS coincident_peak, c.quarter_end, c.stations::bigint AS stations,
         p.total AS sum_of_peaks, p.total - c.total AS diversity
    FROM separate p
    CROSS JOIN LATERAL (
      SELECT total, quarter_end, stations FROM md_site_quarter q
       WHERE q.site = p.site AND q.month = p.month
       ORDER BY total DESC, quarter_end LIMIT 1) c;

-- ---------------------------------------------------------------------------
-- Completeness: what each station's month files hold, as it says itself,
-- against what the database holds. QoS 1 covers one hop only; a station
-- sends again what the collector finds missing here.

-- Each month file as its station last summed it up (retained, per month):
-- how many records, the ends of its first and last.
CREATE TABLE IF NOT EXISTS md_month_summary (
  station text NOT NULL REFERENCES md_station,
  month date NOT NULL,
  records integer NOT NULL,
  first_end timestamptz NOT NULL,
  last_end timestamptz NOT NULL,
  received timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (station, month)
);

-- Runs of quarter hours that a station's month files lack before its newest
-- record, as it answered a resend request: the regulator lost them (fillers,
-- previous-month records it no longer had); no gap.
CREATE TABLE IF NOT EXISTS md_lost (
  station text NOT NULL REFERENCES md_station,
  from_end timestamptz NOT NULL,
  to_end timestamptz NOT NULL,
  PRIMARY KEY (station, from_end)
);

-- Kept up by the collector each time it looks for gaps: the end of the last
-- quarter hour up to which the station's records are all here, and how many
-- gaps are open.
ALTER TABLE md_station ADD COLUMN IF NOT EXISTS complete_to timestamptz;
ALTER TABLE md_station ADD COLUMN IF NOT EXISTS open_gaps integer NOT NULL DEFAULT 0;

-- Every quarter hour a station's month files hold (between each month's
-- first and last end), and every one after its newest record up to the one
-- before its running quarter hour, that is neither in md_quarter nor lost:
-- in runs, from and to the ends of their first and last quarter hours. The
-- running quarter hour is the station's last live clock moved on by the
-- time since it came, so that a station that went silent (or whose link to
-- the collector broke) shows what has not come since as a gap. A station
-- whose summaries never came is known up to its newest record here.
CREATE OR REPLACE VIEW md_gap AS
  WITH summed AS (
    SELECT station, max(last_end) AS last_end FROM md_month_summary GROUP BY station),
  newest AS (
    SELECT l.station, coalesce(s.last_end, r.last_end) AS last_end,
           l.clock + (now() - l.received) AS clock
      FROM md_live l
      LEFT JOIN summed s USING (station)
      LEFT JOIN LATERAL (SELECT max(q.quarter_end) AS last_end FROM md_quarter q
                          WHERE q.station = l.station AND s.last_end IS NULL) r ON true
     WHERE l.clock IS NOT NULL),
  expected AS (
    SELECT s.station, e.quarter_end
      FROM md_month_summary s,
           generate_series(s.first_end, s.last_end, interval '15 minutes') AS e(quarter_end)
    UNION
    SELECT n.station, e.quarter_end
      FROM newest n,
           generate_series(n.last_end + interval '15 minutes',
                           to_timestamp(floor(extract(epoch FROM n.clock) / 900) * 900)
                             - interval '15 minutes',
                           interval '15 minutes') AS e(quarter_end)
     WHERE n.last_end IS NOT NULL),
  missing AS (
    SELECT x.station, x.quarter_end
      FROM expected x
     WHERE NOT EXISTS (SELECT 1 FROM md_quarter q
                        WHERE q.station = x.station AND q.quarter_end = x.quarter_end
                          -- the station's month is the UTC one or a neighbour:
                          -- a month's partition only, not every one
                          AND q.month BETWEEN date_trunc('month', x.quarter_end - interval '1 day')::date
                                          AND date_trunc('month', x.quarter_end + interval '1 day')::date)
       AND NOT EXISTS (SELECT 1 FROM md_lost o
                        WHERE o.station = x.station
                          AND x.quarter_end BETWEEN o.from_end AND o.to_end)),
  runs AS (
    SELECT station, quarter_end,
           quarter_end - row_number() OVER (PARTITION BY station ORDER BY quarter_end)
                         * interval '15 minutes' AS run
      FROM missing)
  SELECT station, min(quarter_end) AS from_end, max(quarter_end) AS to_end,
         count(*)::integer AS quarters
    FROM runs
   GROUP BY station, run;

-- md_coincident_sum, and whether the month is complete: the peak's quarter
-- hour has every station of the site, and each of them summed up that month
-- and complete (md_station.complete_to) up to that month's last record, with
-- nothing missing after it while the month is the station's newest. An
-- incomplete month's peak may still rise. complete_to is the collector's,
-- kept up from md_gap as it looks for gaps, so that this view stays one
-- look-up per station and month.
CREATE OR REPLACE VIEW md_coincident_peak AS
  SELECT c.*, n.site_stations,
         c.stations = n.site_stations
         AND NOT EXISTS (
           SELECT 1 FROM md_site_station s
             JOIN md_station t ON t.station = s.station
             LEFT JOIN md_month_summary m ON m.station = s.station AND m.month = c.month
            WHERE s.site = c.site
              AND (m.station IS NULL OR t.complete_to IS NULL OR t.complete_to < m.last_end
                   -- a gap right after the month's newest record: the station
                   -- went silent in it, unless it has begun a later month
                   OR (t.open_gaps > 0 AND t.complete_to = m.last_end
                       AND NOT EXISTS (SELECT 1 FROM md_month_summary l
                                        WHERE l.station = s.station AND l.month > c.month))))
           AS complete
    FROM md_coincident_sum c
    JOIN (SELECT site, count(*) AS site_stations FROM md_site_station GROUP BY site) n USING (site);

-- The rows of a database of the UTC layout (renamed above), moved into
-- md_quarter, where the triggers count them into the rollups. A row whose
-- month's partition is detached has nowhere to go: nothing is moved then,
-- and the message says what to do.
DO $$
DECLARE
  m date;
BEGIN
  IF to_regclass('md_quarter_utc') IS NULL THEN
    RETURN;
  END IF;
  FOR m IN SELECT DISTINCT month FROM md_quarter_utc ORDER BY 1 LOOP
    IF NOT md_quarter_partition(m) THEN
      RAISE EXCEPTION 'md_quarter holds records of %, whose partition md_quarter_% is detached: '
        'attach it again (ALTER TABLE md_quarter ATTACH PARTITION ...) or delete those records, '
        'then run mdcollect --init again', to_char(m, 'YYYY-MM'), to_char(m, 'YYYY_MM');
    END IF;
  END LOOP;
  INSERT INTO md_quarter (station, quarter_end, month, channel1, channel2, reactive1, reactive2)
  SELECT station, quarter_end, month, channel1, channel2, reactive1, reactive2 FROM md_quarter_utc;
  DROP TABLE md_quarter_utc;
END $$;

-- ---------------------------------------------------------------------------
-- Events: what the regulator did, from each station's event log
-- (docs/event-log-format.md) as its feed publishes it on PREFIX/event.
--
-- One row per event. Two events of one live answer share their time (a
-- stage and a tariff change, warnings of two levels): the key is the
-- station, the time, the event and its level. An event that comes again
-- (the feed sends at least once) is dropped, and the first one stays.
-- month is the station's own month the event happened in, as its time's
-- offset gives it; regulator_clock the regulator's clock as it showed it.
CREATE TABLE IF NOT EXISTS md_event (
  station text NOT NULL REFERENCES md_station,
  at timestamptz NOT NULL,
  month date NOT NULL,
  event text NOT NULL,
  stage integer,
  tariff text CHECK (tariff IN ('VT', 'NT')),
  period_seconds integer,
  power integer,
  average_power integer,
  projected_power integer,
  level integer,
  regulator_clock timestamp,
  received timestamptz NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS md_event_key
  ON md_event (station, at, event, coalesce(level, -1));

-- Per station and month, the minutes at each regulation stage. A state
-- lasts from its event to the station's next one, never past an offline or
-- a stop (those carry no stage), and at most a quarter hour and a minute: a
-- station that is online writes a line every quarter hour (a poll late at
-- worst), so a longer silence is one whose end nobody saw. The last event of a station counts nothing yet. A
-- state is counted in the month of the event it begins with; the first
-- line of each month's file begins a state of its own.
CREATE OR REPLACE VIEW md_stage_minutes AS
  SELECT station, month, stage,
         round(sum(extract(epoch FROM least(next_at - at, interval '16 minutes'))) / 60, 2)
           AS minutes
    FROM (SELECT station, month, at, event, stage,
                 lead(at) OVER (PARTITION BY station ORDER BY at, event) AS next_at
            FROM md_event
           WHERE stage IS NOT NULL OR event IN ('offline', 'stop')) s
   WHERE stage IS NOT NULL AND event NOT IN ('offline', 'stop') AND next_at IS NOT NULL
   GROUP BY station, month, stage;
