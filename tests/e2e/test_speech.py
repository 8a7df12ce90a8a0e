"""The speech commands called straight from the panel page: the programs "tts_speak" starts, with its text
cut, rate and language arguments, its argument errors, its waits, and one run through the real
speech-dispatcher with espeak-ng on a silent ALSA device."""

# e2e-timeout: 300

import json
import os
import signal
import tempfile
import unittest
from pathlib import Path

from bridge_helpers import CANCEL, WHICH, SpeechBin, open_driver, speak_runs
from harness import ShellTestCase, process_environ, wait_until

REAL_SPD_SAY = "/usr/bin/spd-say"


def rate_error(got):
    return "invalid args `rate` for command `tts_speak`: invalid type: %s, expected f32" % got


class SpeakCommand(ShellTestCase):
    def test_arguments_and_programs(self):
        driver = open_driver(self, SpeechBin())
        persian = "س" * 400
        faces = "\U0001F600" * 450
        # (arguments, answer: None or an error text, programs started)
        cases = [
            ({"text": "ab" * 250}, None, speak_runs("0", "ab" * 200)),
            ({"text": persian}, None, speak_runs("0", persian)),
            ({"text": persian + "ش"}, None, speak_runs("0", persian)),
            # Counted in code points, not UTF-16 units.
            ({"text": faces}, None, speak_runs("0", "\U0001F600" * 400)),
            ({"text": "  padded \n"}, None, speak_runs("0", "  padded \n")),
            ({"text": "-r 100"}, None, speak_runs("0", "-r 100")),
            # A program argument cannot hold a NUL: each one is spoken as a space.
            ({"text": "before\u0000after"}, None, speak_runs("0", "before after")),
            ({"text": " \n \n\t"}, None, [WHICH]),
            ({"text": " " * 400 + "tail"}, None, [WHICH]),
            ({"text": ""}, None, [WHICH]),
            ({"text": "en", "lang": "en_US"}, None, speak_runs("0", "en", "en")),
            ({"text": "fa", "lang": "fa-IR"}, None, speak_runs("0", "fa", "fa")),
            ({"text": "de", "lang": "de"}, None, speak_runs("0", "de", "de")),
            ({"text": "empty", "lang": ""}, None, speak_runs("0", "empty", "")),
            ({"text": "dash", "lang": "-x"}, None, speak_runs("0", "dash", "")),
            ({"text": "none", "lang": None}, None, speak_runs("0", "none")),
            ({"text": "r", "rate": 0.5}, None, speak_runs("-50", "r")),
            ({"text": "r", "rate": 1.5}, None, speak_runs("50", "r")),
            ({"text": "r", "rate": 1}, None, speak_runs("0", "r")),
            ({"text": "r", "rate": None}, None, speak_runs("0", "r")),
            ({"text": "r", "rate": 2}, None, speak_runs("100", "r")),
            ({"text": "r", "rate": 100}, None, speak_runs("100", "r")),
            ({"text": "r", "rate": 0.1}, None, speak_runs("-90", "r")),
            ({"text": "r", "rate": -5}, None, speak_runs("-90", "r")),
            ({"text": "r", "rate": 1e300}, None, speak_runs("100", "r")),
            ({"text": "r", "rate": -1e300}, None, speak_runs("-90", "r")),
            # Computed in 32-bit float, where it rounds up.
            ({"text": "r", "rate": 1.255}, None, speak_runs("26", "r")),
            # Halves go away from zero.
            ({"text": "r", "rate": 1.125}, None, speak_runs("13", "r")),
            ({"text": "r", "rate": 0.875}, None, speak_runs("-13", "r")),
            ({"text": "r", "rate": "x"}, rate_error('string "x"'), []),
            ({"text": "r", "rate": True}, rate_error("boolean `true`"), []),
            ({"rate": 1}, "invalid args `text` for command `tts_speak`: command tts_speak missing required key text", []),
            ({"text": 5}, "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string",
             []),
        ]
        for args, error, runs in cases:
            with self.subTest(args=json.dumps(args, ensure_ascii=False)[:60]):
                done = driver.step(invoke=["tts_speak", args], expect=runs)
                self.assertEqual((done["ok"], done.get("error")), (True, None) if error is None else (False, error))
                if error is None:
                    self.assertIsNone(done["value"])
        done = driver.step(invoke=["tts_stop", {}], expect=[WHICH, CANCEL])
        self.assertEqual((done["ok"], done["value"]), (True, None))

    def test_cancel_is_waited_and_the_speaker_is_not(self):
        speech = SpeechBin()
        driver = open_driver(self, speech, BRIDGE_CANCEL_SECONDS=0.4, BRIDGE_SPEAK_SECONDS=4)
        first = driver.step(invoke=["tts_speak", {"text": "first"}], expect=speak_runs("0", "first"))
        second = driver.step(invoke=["tts_speak", {"text": "second"}], expect=speak_runs("0", "second"))
        records = speech.records()
        ends = {r["pid"]: r["t"] for r in records if r["event"] == "end"}
        runs = speech.runs()
        cancels = [r for r in runs if r["argv"] == ["-C"]]
        speakers = [r for r in runs if r["argv"][:1] == ["-r"]]
        for cancel, speak, answer in zip(cancels, speakers, (first, second)):
            self.assertIn(cancel["pid"], ends, "the cancel ran to its end")
            self.assertGreaterEqual(speak["t"], ends[cancel["pid"]], "the speaker starts after the cancel ended")
            # The page has its answer while the speaker still talks.
            self.assertLess(answer["_t"], speak["t"] + 2)
            self.assertNotIn(speak["pid"], ends)
        # The second text's cancel comes while the first speaker still runs.
        self.assertLess(cancels[1]["t"], speakers[0]["t"] + 4)
        wait_until(lambda: all(s["pid"] in {r["pid"] for r in speech.records() if r["event"] == "end"}
                               for s in speakers), 10, message="both speakers ended")


class RealSpeechDispatcher(ShellTestCase):
    """spd-say of Debian's speech-dispatcher, started by the shell, spoken by espeak-ng into ALSA's null
    device (no sound server or card is needed). The recording spd-say runs the real one and keeps its status."""

    def setUp(self):
        super().setUp()
        if not (os.access(REAL_SPD_SAY, os.X_OK) and Path("/usr/lib/speech-dispatcher-modules/sd_espeak-ng").exists()):
            self.skipTest("speech-dispatcher with espeak-ng is not installed")
        self.logs = Path(tempfile.mkdtemp(prefix="bridge-speechd-"))
        config = Path(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        config.mkdir(parents=True, exist_ok=True)
        (config / "speechd.conf").write_text(
            'AudioOutputMethod "alsa"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
            'DefaultModule espeak-ng\nLogLevel 5\nLogDir "%s"\nTimeout 5\n' % self.logs)
        asoundrc = Path(os.environ["HOME"], ".asoundrc")
        asoundrc.write_text("pcm.!default { type null }\n")
        self.addCleanup(asoundrc.unlink)
        self.addCleanup((config / "speechd.conf").unlink)
        self.addCleanup(self.stop_dispatcher)

    def stop_dispatcher(self):
        """Ends the dispatcher that spd-say started for this test, by the process id it wrote."""
        pid_file = Path(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            pid = int(pid_file.read_text().split()[0])
            # Only while that id is still this run's dispatcher (it may have ended on its own time-out).
            if (os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "speech-dispatcher"
                    and process_environ(pid).get("SANDBOX_DIR") == os.environ.get("SANDBOX_DIR")):
                os.kill(pid, signal.SIGTERM)
        except (OSError, ValueError, IndexError):
            pass

    def test_speaks_through_the_real_spd_say(self):
        speech = SpeechBin()
        driver = open_driver(self, speech, BRIDGE_REAL_SPD_SAY=REAL_SPD_SAY)
        text = "quill nest speaks"
        driver.step(post={"type": "lumvo.tts.speak", "text": text, "lang": "en-GB", "rate": 1.5}, via="self",
                    expect=[WHICH] + speak_runs("50", text, "en"))
        log = self.logs / "speech-dispatcher.log"
        marks = ["CANCEL ALL", "SET SELF LANGUAGE en", "SET SELF RATE 50", "Queueing message |%s|" % text,
                 "Command sent to output module: |<speak>%s</speak>|" % text, "|702 END"]
        wait_until(lambda: log.exists() and "|702 END" in log.read_text(errors="replace"), 20,
                   message="espeak-ng to finish the text")
        found = log.read_text(errors="replace")
        self.assertEqual([m for m in marks if m not in found], [])
        self.assertLess(found.index("CANCEL ALL"), found.index("Queueing message |%s|" % text))
        ends = wait_until(lambda: [r for r in speech.records() if r["event"] == "end"] if
                          len([r for r in speech.records() if r["event"] == "end"]) == 2 else None, 20,
                          message="both spd-say runs to end")
        self.assertEqual([(r["argv"][:1], r["status"]) for r in ends], [(["-C"], 0), (["-r"], 0)])


if __name__ == "__main__":
    unittest.main()
