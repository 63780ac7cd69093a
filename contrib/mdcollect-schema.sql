-- The schema mdcollect writes into (mdcollect --init runs this file; running
-- it again changes nothing). Quarter hours are keyed by (station,
-- quarter_end) and partitioned by month of quarter_end, so that years of a
-- fleet stay fast and an old month can be detached as a table of its own.

CREATE TABLE IF NOT EXISTS md_station (
  station text PRIMARY KEY,
  first_seen timestamptz NOT NULL DEFAULT now()
);

-- One row per record of a station's month files; channel values in kW (kVAr
-- where reactive), NULL for a reading the regulator did not have. month is
-- the station's own calendar month that the quarter hour belongs to (the
-- month file it lies in).
CREATE TABLE IF NOT EXISTS md_quarter (
  station text NOT NULL REFERENCES md_station,
  quarter_end timestamptz NOT NULL,
  month date NOT NULL,
  channel1 integer,
  channel2 integer,
  reactive1 boolean NOT NULL,
  reactive2 boolean NOT NULL,
  PRIMARY KEY (station, quarter_end)
) PARTITION BY RANGE (quarter_end);

CREATE INDEX IF NOT EXISTS md_quarter_month ON md_quarter (month, station);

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

-- The month's partition of md_quarter for the instant t (months in UTC, whatever
-- the session's time zone), made when the first record of that month comes;
-- false when a table of its name is there but detached (an archived month,
-- whose records are not taken again). The lock keeps two writers from making
-- the same one.
DROP FUNCTION IF EXISTS md_quarter_partition(timestamptz);
CREATE FUNCTION md_quarter_partition(t timestamptz) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  first_day timestamp := date_trunc('month', t AT TIME ZONE 'UTC');
  lo timestamptz := first_day AT TIME ZONE 'UTC';
  hi timestamptz := (first_day + interval '1 month') AT TIME ZONE 'UTC';
  part text := 'md_quarter_' || to_char(t AT TIME ZONE 'UTC', 'YYYY_MM');
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext('md_quarter_partition'));
  IF to_regclass(quote_ident(part)) IS NULL THEN
    EXECUTE format('CREATE TABLE %I PARTITION OF md_quarter FOR VALUES FROM (%L) TO (%L)',
                   part, lo, hi);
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

-- Each station's monthly peaks: tariff 'all' is channel 1's highest quarter
-- hour of the month from the records (the first that reached it), 'VT' and
-- 'NT' the regulator's own per tariff.
CREATE OR REPLACE VIEW md_monthly_peak AS
  (SELECT DISTINCT ON (station, month)
          station, month, 'all'::text AS tariff, channel1 AS peak, quarter_end
     FROM md_quarter
    WHERE channel1 IS NOT NULL AND NOT reactive1
    ORDER BY station, month, channel1 DESC, quarter_end)
  UNION ALL
  SELECT station, month, tariff, peak, quarter_start + interval '15 minutes'
    FROM md_tariff_peak;

-- The mean of the last twelve monthly peaks (months with records) up to each
-- month: the figure a capacity tariff bills.
CREATE OR REPLACE VIEW md_twelve_month_mean AS
  SELECT station, month, peak,
         round(avg(peak) OVER w, 1) AS mean_of_twelve,
         count(*) OVER w AS months
    FROM md_monthly_peak
   WHERE tariff = 'all'
  WINDOW w AS (PARTITION BY station ORDER BY month ROWS BETWEEN 11 PRECEDING AND CURRENT ROW);

-- Per site and month: the highest sum of its stations' channel 1 in one
-- quarter hour (the first such quarter hour), beside the sum of their
-- separate monthly peaks; the difference is what the site gains by the
-- feeders not peaking together. md_coincident_peak below adds whether the
-- month is complete.
CREATE OR REPLACE VIEW md_coincident_sum AS
  WITH sums AS (
    SELECT s.site, q.month, q.quarter_end, sum(q.channel1) AS total, count(*) AS stations
      FROM md_site_station s
      JOIN md_quarter q ON q.station = s.station
     WHERE q.channel1 IS NOT NULL AND NOT q.reactive1
     GROUP BY s.site, q.month, q.quarter_end),
  coincident AS (
    SELECT DISTINCT ON (site, month) site, month, total, quarter_end, stations
      FROM sums
     ORDER BY site, month, total DESC, quarter_end),
  separate AS (
    SELECT s.site, p.month, sum(p.peak) AS total
      FROM md_site_station s
      JOIN md_monthly_peak p ON p.station = s.station AND p.tariff = 'all'
     GROUP BY s.site, p.month)
  SELECT c.site, c.month, c.total AS coincident_peak, c.quarter_end, c.stations,
         p.total AS sum_of_peaks, p.total - c.total AS diversity
    FROM coincident c
    JOIN separate p USING (site, month);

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
-- first and last end), and those up to the one before its running quarter
-- hour (its live clock), that is neither in md_quarter nor lost: in runs,
-- from and to the ends of their first and last quarter hours.
CREATE OR REPLACE VIEW md_gap AS
  WITH newest AS (
    SELECT station, max(last_end) AS last_end FROM md_month_summary GROUP BY station),
  expected AS (
    SELECT s.station, e.quarter_end
      FROM md_month_summary s,
           generate_series(s.first_end, s.last_end, interval '15 minutes') AS e(quarter_end)
    UNION
    SELECT l.station, e.quarter_end
      FROM md_live l
      JOIN newest n USING (station),
           generate_series(n.last_end + interval '15 minutes',
                           to_timestamp(floor(extract(epoch FROM l.clock) / 900) * 900)
                             - interval '15 minutes',
                           interval '15 minutes') AS e(quarter_end)
     WHERE l.clock IS NOT NULL),
  missing AS (
    SELECT x.station, x.quarter_end
      FROM expected x
     WHERE NOT EXISTS (SELECT 1 FROM md_quarter q
                        WHERE q.station = x.station AND q.quarter_end = x.quarter_end)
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
-- hour has every station of the site, each of them summed up that month,
-- and none has a gap in it. An incomplete month's peak may still rise.
CREATE OR REPLACE VIEW md_coincident_peak AS
  SELECT c.*, n.site_stations,
         c.stations = n.site_stations
         AND NOT EXISTS (
           SELECT 1 FROM md_site_station s
            WHERE s.site = c.site
              AND NOT EXISTS (SELECT 1 FROM md_month_summary m
                               WHERE m.station = s.station AND m.month = c.month))
         AND NOT EXISTS (
           SELECT 1 FROM md_site_station s JOIN md_gap g USING (station)
            WHERE s.site = c.site AND g.to_end > c.month
              AND g.from_end <= c.month + interval '1 month') AS complete
    FROM md_coincident_sum c
    JOIN (SELECT site, count(*) AS site_stations FROM md_site_station GROUP BY site) n USING (site);
