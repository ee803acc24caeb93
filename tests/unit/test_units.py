"""What is kept of all units that were tested."""
import contextlib
import io
import json
import os
import pathlib
import resource
import signal
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

from common.failure import Failure
from store import questions
from store.handin import hand_in, hand_in_waiting, store_runs
from store.rows import key_of
from store.store import Store, name_of

POSTGRES = pathlib.Path("/usr/lib/postgresql")


def record(machine, semi, begun, level, passed):
    """A run of one level with a battery and a failing or passing step."""
    battery = {"name": "battery", "unit": "mV", "value": 3000, "min": 2950, "max": 3600}
    touch = {"name": "touched x", "unit": "px", "value": 400}
    step = {"name": "DDR'); DROP TABLE runs; --", "code": "8500", "ms": 12.5, "prescribedMs": 10,
            "tries": 2, "passed": passed, "faults": [] if passed else ['=1, "x"'],
            "meaning": "zero\0", "values": [battery, touch]}
    return {"format": 1, "unit": {"machineId": machine, "semiId": semi}, "host": "line-1",
            "begun": begun, "ended": begun, "passed": passed,
            "levels": [{"level": level, "passed": passed,
                        "steps": [step, {"name": "end check", "passed": True}]}]}


# A, known by its semi-finished ID first, passes ICT, fails T1 and passes it the next day, which had
# begun nowhere else; between, and from another zone, B passes T1 at once.
RUNS = [record("", "S1", "2026-11-20T09:00:00+09:00", "ICT", True),
        record("A", "S1", "2026-11-20T10:00:00+09:00", "T1", False),
        record("B", "S2", "2026-11-20T02:00:00Z", "T1", True),
        record("A", "S1", "2026-11-21T00:30:00+09:00", "T1", True)]


class Server:
    """A PostgreSQL of its own in a temporary folder, which only its own socket leads to."""

    def __enter__(self):
        versions = sorted(POSTGRES.glob("1*"))
        if not versions:
            raise AssertionError("PostgreSQL is not there: packages.txt names it")
        self._programs = versions[-1] / "bin"
        self._home = tempfile.TemporaryDirectory()
        self._folder = self._home.name
        self._data = f"{self._folder}/data"
        self.store = f"postgresql://line@/postgres?host={self._folder}"
        if os.geteuid() == 0:  # which it refuses to run as
            subprocess.run(["chown", "postgres", self._folder], check=True)
        self._run("initdb", "--no-sync", "--no-locale", "-A", "trust", "-U", "line",
                  "-D", self._data)
        self._run("pg_ctl", "-w", "-D", self._data, "-l", f"{self._folder}/log", "-o",
                  f"-c fsync=off -c listen_addresses= -k {self._folder}", "start")
        self._run("psql", "-h", self._folder, "-U", "line", "-d", "postgres",
                  "-c", "CREATE SCHEMA line")  # where this user's tables go
        return self

    def __exit__(self, *_):
        self._run("pg_ctl", "-w", "-m", "fast", "-D", self._data, "stop")
        self._home.cleanup()

    def _run(self, program, *arguments):
        user = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        subprocess.run([*user, self._programs / program, *arguments], check=True, timeout=240,
                       cwd="/", stdout=subprocess.DEVNULL)


class Units(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.base = os.path.realpath(folder.name)

    def test_history_in_a_file(self):
        self.check_history(f"{self.base}/a/units.sqlite")

    def test_history_on_a_server(self):
        with Server() as server:
            self.check_history(server.store)

    def check_history(self, where):
        with Store(where) as store:
            self.assertEqual(store.add(RUNS), 4)
            with Store(where) as again:
                self.assertEqual(again.add(RUNS), 0)  # handed in twice
            self.check_units(store)
            self.check_csv(store)
            self.check_yield(store)
            with self.assertRaises(Failure):  # all or none
                store.add([RUNS[0] | {"host": "é€😀\ud800"}, RUNS[1] | {"passed": None}])
            self.assertEqual(store.add([RUNS[0] | {"host": "é€😀\ud800"}]), 1)
            tests = questions.latest_tests(store, questions.EVER, 9)
            self.assertIn("é€😀?", [test["line"] for test in tests])

    def check_units(self, store):
        self.assertEqual(len(questions.history_of(store, "b")), 1)
        of_a = questions.history_of(store, "A")  # its time before the ID included
        self.assertEqual([test["unit"] for test in of_a], ["S1", "A", "A"])
        self.assertEqual(questions.findings(store, of_a[1]), [
            "DDR'); DROP TABLE runs; --: =1, \"x\"", "battery 3000 mV (2950 to 3600)",
            "touched x 400 px"])
        day = {"since": "2026-11-21", "until": "2026-11-21"}  # the line's own
        self.assertEqual(len(questions.latest_tests(store, day, 9)), 1)
        latest = questions.latest_tests(store, questions.EVER, 3)
        self.assertEqual([test["unit"] for test in latest], ["A", "B", "A"])

    def check_csv(self, store):
        out = io.StringIO()
        questions.write_csv(store, "steps", questions.EVER, "A", out)
        lines = out.getvalue().split("\r\n")
        self.assertEqual(len(lines), 6)
        self.assertIn(',zero,12.5,10,2,0,"\'=1, ""x""",', lines[1])
        with self.assertRaisesRegex(Failure, "not runs"):
            questions.write_csv(store, "runs", questions.EVER, "A", out)

    def check_yield(self, store):
        found = json.loads(json.dumps(questions.yield_of(store, questions.EVER)))
        self.assertEqual(found["units"], [[3, 4]])
        self.assertEqual(found["first"], [["2026-11-20", "line-1", "ICT", 1, 1],
                                          ["2026-11-20", "line-1", "T1", 2, 1]])
        self.assertEqual(found["retests"], [["ICT", 1, 1, 1], ["T1", 1, 1, 1], ["T1", 2, 1, 1]])
        self.assertEqual(len(found["failures"]), 1)
        self.assertEqual(found["values"][2:], [["T1", "battery", "mV", 2950, 3600, 3000, 3],
                                               ["T1", "touched x", "px", None, None, 400, 3]])
        later = questions.yield_of(store, {"since": "2026-11-21", "until": "9999"})
        self.assertEqual(later["first"], [])  # a retest only

    def test_no_driver_is_needed_but_for_a_server(self):
        with unittest.mock.patch.dict(sys.modules, {"psycopg2": None}):
            Store(f"{self.base}/units.sqlite").__exit__()
            with self.assertRaisesRegex(Failure, "apt-get install python3-psycopg2"):
                Store("postgresql://line@host.invalid/units")

    def test_a_run_is_not_lost_with_its_store(self):
        """Nor handed in to another; a broken file stops nothing."""
        store, other = f"{self.base}/server/units", f"{self.base}/other"
        nothing = pathlib.Path(self.base, "server")
        nothing.touch()
        before = os.getcwd()
        os.chdir(self.base)
        self.addCleanup(os.chdir, before)
        store_runs({f"{self.base}/A/1": RUNS[1]}, "server/units", self.base)  # named otherwise
        with self.assertRaises(Failure):
            hand_in_waiting(store, self.base)
        self.assertEqual(hand_in_waiting(other, self.base), 0)
        folders = list(pathlib.Path(self.base, "waiting").glob("units-*"))
        self.assertEqual(len(folders), 1)
        (folders[0] / "0.json").write_text('{"format": 1')
        (folders[0] / "1.json").write_text("[" * 200000)
        nothing.unlink()
        store_runs({f"{self.base}/B/1": RUNS[2]}, store, self.base)
        self.assertEqual(sorted(os.listdir(folders[0])), ["0.json", "1.json"])
        with Store(store) as opened:
            tests = questions.latest_tests(opened, questions.EVER, 9)
        self.assertEqual([test["report"] for test in tests],
                         [f"{self.base}/A/1", f"{self.base}/B/1"])
        store_runs({f"{self.base}/B/2": RUNS[3]}, other, self.base)
        self.assertEqual(os.listdir(f"{self.base}/waiting"), [folders[0].name])
        report = pathlib.Path(self.base, "report.json")  # does not know its folder: the same run
        report.write_text(json.dumps(RUNS[1]))
        self.assertEqual(hand_in(store, [str(report)]), 0)

    def test_a_full_medium_keeps_nothing_half(self):
        full = f"{self.base}/full"
        before = resource.getrlimit(resource.RLIMIT_FSIZE)
        ignored = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100, before[1]))
        try:
            with contextlib.redirect_stdout(io.StringIO()) as said:
                store_runs({f"{full}/C/1": RUNS[3]}, f"{full}/units.sqlite", full)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, before)
            signal.signal(signal.SIGXFSZ, ignored)
        self.assertEqual(hand_in_waiting(f"{self.base}/other", full), 0)
        self.assertFalse(list(pathlib.Path(full).rglob("*.json")))
        self.assertIn(f"bench units --hand-in {full}/C/1/report.json", said.getvalue())
        self.assertNotIn("The run waits", said.getvalue())

    def test_keys_and_folders_stay_those_of_earlier_versions(self):
        numbers = [12.5, 86.66812, 1e-5, 3000.0, 1e16, -0.0, 0.1 + 0.2, 123456.75, 7]
        odd = RUNS[1] | {"operator": "é€😀\ud800\x01\x7f\n/", "line": 'a "1e-05": 2.0 \\" 3.0',
                         "numbers": numbers}
        self.assertEqual([key_of(RUNS[1]), key_of(odd)],
                         ["de1b320bbeea3ef9beadd292bf0c2b72", "dc404c2c3db51630fc2f0e6b4d43241a"])
        self.assertEqual(key_of(odd | {"folder": "elsewhere"}), key_of(odd))
        store_runs({"/r": RUNS[1]}, "postgresql://line:secret@Host.invalid/units?a=b", self.base)
        self.assertEqual(os.listdir(f"{self.base}/waiting"), ["units-a-b-b9b51709"])

    def test_a_password_is_never_shown(self):
        shown = {
            "postgresql://line:secret@Host/units?password=secret": "postgresql://line@host/units",
            "postgresql://line@/units?host=/run&sslpassword=secret&a=b":
                "postgresql://line@/units?host=/run&a=b",
            "postgresql://line:se@cret@host/units": "postgresql://line@host/units",
            "postgresql://line:se/secret@host/units": "postgresql://line@host/units",
            "postgresql://line:1/secret@host/units": "postgresql://line@host/units",
            "postgresql://line:se?secret@host/units": "postgresql://line@host/units",
            "postgresql://line:se[secret@host/units": "postgresql://line@host/units",
            "postgresql://host:1/units?sslpassword=a@b&password=secret": "postgresql://host@b"}
        for where, name in shown.items():
            with self.subTest(where):
                self.assertEqual(name_of(where), name)
        for where in list(shown)[3:]:
            with self.subTest(where), self.assertRaisesRegex(Failure, "ambiguous") as caught:
                Store(where)
            self.assertNotIn("secret", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
