"""The self-update seen from the panel page: an installer downloaded from the platform and handed to the
shell in base64 pieces with progress events, checked against the update-signing key installed beside the
program, started by its kind, and the shell's exit after it; and the refusals, which start nothing."""

# e2e-timeout: 300

import base64
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import REPO, ShellTestCase, panel_url, wait_until

LOAD_TIMEOUT = 30.0
EVENT = "lumvo://update-progress"
FIXTURES = REPO / "tests" / "fixtures" / "update"
SIGN_RELEASE = REPO / "tools" / "sign-release"
KEY_IN_PREFIX = Path("share", "lumvo-quillnest", "update-signing-key.pem")
INSTALLER_URL = "/update/Lumvo-Setup.AppImage"
SIGNATURE_URL = "/update/Lumvo-Setup.AppImage.sig"
PAYLOAD_URL = "/update/Lumvo-Setup.AppImage.b64"
PIECE = 100
REFUSED = re.compile(r"signature.*(missing|does not verify)")


def sign_release(*args):
    done = subprocess.run([str(SIGN_RELEASE), *map(str, args)], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise AssertionError("sign-release %s failed: %s" % (args[0], done.stderr))
    return done.stdout.strip()


def install_copy(stage, prefix, key=None):
    """A copy of the installed shell under prefix, with key as its update-signing key (or none)."""
    shutil.copytree(stage, prefix, symlinks=True)
    (prefix / KEY_IN_PREFIX).unlink(missing_ok=True)
    if key is not None:
        (prefix / KEY_IN_PREFIX).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(key, prefix / KEY_IN_PREFIX)
    return prefix / "bin" / "lumvo-quillnest"


def percent(received, total):
    """Progress as the shell reports it: rounded half away from zero, at most 100, -1 without a total."""
    return -1 if total == 0 else min(100, math.floor(received / total * 100 + 0.5))


def expected_progress(size, total):
    steps = [min(size, at + PIECE) for at in range(0, size, PIECE)]
    return [{"received": r, "total": total, "percent": percent(r, total)} for r in steps]


def file_mode(path):
    return os.stat(path).st_mode & 0o777


def exit_clock(shell):
    """A dict that gets "t" (wall-clock seconds) the moment the shell's process ends."""
    clock = {}

    def wait():
        shell.proc.wait()
        clock["t"] = time.time()
    threading.Thread(target=wait, daemon=True).start()
    return clock


def read_record(path):
    """The lines of a record written by a fixture program, as a list of "key=value" texts."""
    return path.read_text().splitlines()


class UpdateCase(ShellTestCase):
    @classmethod
    def setUpClass(cls):
        # Inside the sandbox's run dir, which is removed after a passing run and kept after a failing one.
        cls.work = Path(tempfile.mkdtemp(prefix="update-", dir=os.environ.get("SANDBOX_DIR")))
        keys, other_keys = cls.work / "keys", cls.work / "other-keys"
        sign_release("keygen", keys)
        sign_release("keygen", other_keys)
        stage = Path(os.environ["QN_BIN"]).resolve().parents[1]
        cls.signed_shell = install_copy(stage, cls.work / "signed", keys / "update-signing-key.pem")
        cls.keyless_shell = install_copy(stage, cls.work / "keyless")

        installer = FIXTURES / "Lumvo-Setup.AppImage"
        cls.installer = installer.read_bytes()
        cls.signature = sign_release("sign", keys / "update-signing.key.pem", installer)
        changed = cls.work / "changed.AppImage"
        changed.write_bytes(cls.installer.replace(b"exit 0", b"exit 1"))
        cls.other_bytes_signature = sign_release("sign", keys / "update-signing.key.pem", changed)
        cls.other_key_signature = sign_release("sign", other_keys / "update-signing.key.pem", installer)
        # The shell finds xdg-open on its search path; ours records how it was called.
        cls.path_dir = cls.work / "path"
        cls.path_dir.mkdir()
        shutil.copyfile(FIXTURES / "xdg-open", cls.path_dir / "xdg-open")
        os.chmod(cls.path_dir / "xdg-open", 0o755)
        mask = os.umask(0)
        os.umask(mask)
        cls.new_file_mode = 0o666 & ~mask

    def setUp(self):
        super().setUp()
        self.runs = 0

    def serve_installer(self):
        self.standin.route(INSTALLER_URL, body=self.installer.decode("ascii"),
                           headers={"Content-Type": "application/octet-stream"})
        self.standin.route(SIGNATURE_URL, body=self.signature)

    def start(self, url, binary, extra_env=None):
        """Starts a shell on url with its own temporary folder and records folder; returns them too."""
        self.runs += 1
        run = self.work / ("%s-%d" % (self.id().rsplit(".", 1)[-1], self.runs))
        tmp, records = run / "tmp", run / "records"
        tmp.mkdir(parents=True)
        records.mkdir()
        env = {"TMPDIR": tmp, "QN_UPDATE_RECORDS": records}
        env.update(extra_env or {})
        shell = self.start_shell([url], env, name=run.name, binary=str(binary))
        return shell, tmp / "lumvo-update", records

    def handover_url(self, **params):
        return panel_url("/pages/update_handover.html", installer=INSTALLER_URL, piece=PIECE, **params)

    def check_handover(self, handed, path, total):
        self.assertEqual(handed["begin"], {"ok": True, "value": str(path)})
        size = len(self.installer)
        self.assertEqual(handed["size"], size)
        progress = expected_progress(size, total)
        self.assertEqual(handed["replies"], [{"ok": True, "value": p["received"]} for p in progress])
        self.assertEqual([e["payload"] for e in handed["events"]], progress)
        for event in handed["events"]:
            self.assertEqual(event["keys"], ["received", "total", "percent"])
        self.assertEqual(path.read_bytes(), self.installer)

    def check_still_running(self, shell, size):
        """After the refusals the shell answers a later command, with the download as it was."""
        later = self.standin.wait_report(kind="later", timeout=10)
        self.assertEqual((later["ok"], later.get("value")), (True, size), later)
        self.standin.wait_report(kind="done", timeout=10)
        self.assertTrue(shell.alive(), "the shell quit after a refused install")


class StartedInstaller(UpdateCase):
    def test_appimage_is_made_executable_run_without_arguments_and_the_shell_quits(self):
        self.serve_installer()
        # 800 bytes in 100-byte pieces: the first event carries 12.5 %, rounded up to 13.
        self.assertEqual(len(self.installer), 800)
        shell, folder, records = self.start(self.handover_url(sigs=json.dumps([SIGNATURE_URL])),
                                            self.signed_shell)
        exited = exit_clock(shell)
        path = folder / "Lumvo-Setup.AppImage"
        handed = self.standin.wait_report(kind="handed-over", timeout=LOAD_TIMEOUT)
        self.check_handover(handed, path, len(self.installer))
        self.assertEqual(handed["events"][0]["payload"]["percent"], 13)

        install = self.standin.wait_report(kind="install", timeout=10)
        self.assertEqual((install["ok"], install.get("value")), (True, str(path)), install)
        self.assertEqual(shell.wait_exit(10), 0)
        delay = exited["t"] - install["t"] / 1000.0
        self.assertTrue(0.7 <= delay <= 3.0, "the shell ended %.3f s after the reply, not about 0.9 s" % delay)

        record = wait_until(lambda: (records / "installer").is_file() and records / "installer", 5,
                            message="the installer's record")
        self.assertEqual(read_record(record), ["argc=0", "mode=755"])
        self.assertEqual(sorted(p.name for p in records.iterdir()), ["installer"])
        self.assertEqual(file_mode(path), 0o755)
        self.assertNotIn("update-installer:", shell.stdout + shell.stderr)

    def test_deb_is_opened_with_xdg_open_and_the_shell_quits(self):
        self.serve_installer()
        # No total announced: every event carries -1, and the install goes on to the signature.
        url = self.handover_url(name="Lumvo-Setup.deb", total="none", sigs=json.dumps([SIGNATURE_URL]))
        shell, folder, records = self.start(url, self.signed_shell,
                                            {"PATH": "%s:%s" % (self.path_dir, os.environ["PATH"])})
        path = folder / "Lumvo-Setup.deb"
        handed = self.standin.wait_report(kind="handed-over", timeout=LOAD_TIMEOUT)
        self.check_handover(handed, path, 0)

        install = self.standin.wait_report(kind="install", timeout=10)
        self.assertEqual((install["ok"], install.get("value")), (True, str(path)), install)
        self.assertEqual(shell.wait_exit(10), 0)
        record = wait_until(lambda: (records / "xdg-open").is_file() and records / "xdg-open", 5,
                            message="xdg-open's record")
        self.assertEqual(read_record(record), ["argc=1", "arg=%s" % path])
        self.assertEqual(sorted(p.name for p in records.iterdir()), ["xdg-open"])
        self.assertEqual(file_mode(path), self.new_file_mode, "a .deb is not made executable")
        self.assertNotIn("update-xdg-open:", shell.stdout + shell.stderr)


class RefusedInstall(UpdateCase):
    def test_a_signature_that_does_not_verify_starts_nothing_and_the_shell_keeps_running(self):
        refusals = {
            "signed": [("random 64 bytes", base64.b64encode(os.urandom(64)).decode("ascii")),
                       ("over other bytes", self.other_bytes_signature),
                       ("made with another key", self.other_key_signature), ("empty", ""),
                       ("only white space", " \n"), ("not base64", "QUJ-")],
            # The right signature, but no key installed beside the program.
            "keyless": [("no key file", self.signature)],
        }
        for install, cases in refusals.items():
            with self.case(install=install):
                self.serve_installer()
                # Signatures come from the stand-in, so that none of them is part of an address or a log.
                for i, (_, sig) in enumerate(cases):
                    self.standin.route("/update/signature-%d" % i, body=sig)
                sigs = ["/update/signature-%d" % i for i in range(len(cases))]
                binary = self.signed_shell if install == "signed" else self.keyless_shell
                shell, folder, records = self.start(self.handover_url(sigs=json.dumps(sigs), later=1500), binary)
                path = folder / "Lumvo-Setup.AppImage"
                handed = self.standin.wait_report(kind="handed-over", timeout=LOAD_TIMEOUT)
                self.check_handover(handed, path, len(self.installer))
                for i, (name, sig) in enumerate(cases):
                    answer = self.standin.wait_report(kind="install", i=i, timeout=10)
                    self.assertFalse(answer["ok"], "%s: the install was not refused" % name)
                    # Checked first, and without printing either text: a signature reaches no output.
                    self.assertFalse(sig.strip() and sig.strip() in answer["error"], "%s: the signature is in the error" % name)
                    self.assertRegex(answer["error"], REFUSED, name)
                self.check_still_running(shell, len(self.installer))
                self.assertEqual(list(records.iterdir()), [], "nothing was started")
                self.assertEqual(file_mode(path), self.new_file_mode)
                self.assertEqual(path.read_bytes(), self.installer)
                output = shell.stdout + shell.stderr
                for name, sig in cases:
                    self.assertFalse(sig.strip() and sig.strip() in output, "%s: the signature is in the output" % name)

    def test_download_errors_are_answered_and_start_nothing(self):
        self.serve_installer()
        self.standin.route(PAYLOAD_URL, body=base64.b64encode(self.installer).decode("ascii"))
        size = len(self.installer)
        name = "Lumvo-Setup.AppImage"
        good_signature = {"signature": "@" + SIGNATURE_URL}
        steps = [
            # (command, arguments, expected answer: (True, value) or (False, error text))
            ("lumvo_update_chunk", {"data": "QUJD"}, (False, "no download in progress")),
            ("lumvo_update_install", good_signature, (False, "no download in progress")),
            ("lumvo_update_begin", {"filename": name, "total": size + 1}, (True, "{folder}/" + name)),
            ("lumvo_update_chunk", {"data": "@" + PAYLOAD_URL}, (True, size)),
            # A good signature: the size checks come first, or this would start the installer.
            ("lumvo_update_install", good_signature, (False, "size mismatch")),
            ("lumvo_update_begin", {"filename": name}, (True, "{folder}/" + name)),
            ("lumvo_update_install", good_signature, (False, "incomplete download")),
            ("lumvo_update_chunk", {"data": "QUJ-"}, (False, "bad base64")),
            ("lumvo_update_chunk", {"data": "QUJD"}, (True, 3)),
            # A signed ".exe" is run as it is; without its execute bit that fails, and the shell stays.
            ("lumvo_update_begin", {"filename": "Lumvo-Setup.exe", "total": size},
             (True, "{folder}/Lumvo-Setup.exe")),
            ("lumvo_update_chunk", {"data": "@" + PAYLOAD_URL}, (True, size)),
            ("lumvo_update_install", good_signature, (False, "Failed to start installer: Permission denied")),
            ("lumvo_update_begin", {"filename": "../../x/Setup (1).EXE"}, (True, "{folder}/Setup1.EXE")),
        ]
        url = panel_url("/pages/update_steps.html", steps=json.dumps([[cmd, args] for cmd, args, _ in steps]))
        shell, folder, records = self.start(url, self.signed_shell)
        done = self.standin.wait_report(kind="steps-done", timeout=LOAD_TIMEOUT)
        self.assertEqual(len(done["results"]), len(steps))
        for (cmd, args, (ok, want)), got in zip(steps, done["results"]):
            want = want.format(folder=folder) if isinstance(want, str) and ok else want
            self.assertEqual((got["ok"], got.get("value" if ok else "error")), (ok, want), "%s %s" % (cmd, args))
        # One event per appended chunk; the refused ones emit none.
        self.assertEqual(done["events"], [{"received": size, "total": size + 1, "percent": percent(size, size + 1)},
                                          {"received": 3, "total": 0, "percent": -1},
                                          {"received": size, "total": size, "percent": 100}])
        # The restarted download holds the three bytes of the last good chunk, nothing of the bad one.
        self.assertEqual((folder / name).read_bytes(), b"ABC")
        self.assertEqual(file_mode(folder / name), self.new_file_mode)
        self.assertEqual(file_mode(folder / "Lumvo-Setup.exe"), self.new_file_mode)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["Lumvo-Setup.AppImage", "Lumvo-Setup.exe",
                                                                   "Setup1.EXE"])
        self.assertEqual(list(records.iterdir()), [], "nothing was started")
        # Longer than the exit delay after a started installer: a failed start must not quit.
        time.sleep(1.2)
        self.assertTrue(shell.alive())


class DownloadFolder(UpdateCase):
    def test_the_folder_stays_ours_across_runs_and_an_open_one_is_closed_before_use(self):
        """A run under umask 0 must not leave a folder that later runs refuse; one that others can
        write is made private and the name in it, planted as a link to one of our files, made anew."""
        tmp = self.work / "shared-tmp"
        tmp.mkdir()
        folder, name = tmp / "lumvo-update", "Lumvo-Setup.AppImage"
        victim = self.work / "victim"
        victim.write_bytes(b"our own file")

        def plant():
            os.chmod(folder, 0o777)
            (folder / name).unlink(missing_ok=True)
            (folder / name).symlink_to(victim)

        runs = [("under umask 0", 0, None), ("again, under the usual umask", 0o022, None),
                ("after the folder was opened and a link planted", 0o022, plant)]
        steps = [["lumvo_update_begin", {"filename": name}], ["lumvo_update_chunk", {"data": "QUJD"}]]
        url = panel_url("/pages/update_steps.html", steps=json.dumps(steps))
        for run, mask, before in runs:
            with self.case(run=run):
                if before:
                    before()
                saved = os.umask(mask)
                try:
                    self.start_shell([url], {"TMPDIR": tmp}, name="folder-%d" % runs.index((run, mask, before)),
                                     binary=str(self.signed_shell))
                finally:
                    os.umask(saved)
                done = self.standin.wait_report(kind="steps-done", timeout=LOAD_TIMEOUT)
                self.assertEqual([(r["ok"], r.get("value", r.get("error"))) for r in done["results"]],
                                 [(True, str(folder / name)), (True, 3)])
                self.assertEqual(file_mode(folder), 0o700)
                self.assertFalse((folder / name).is_symlink())
                self.assertEqual((folder / name).read_bytes(), b"ABC")
                self.assertEqual(victim.read_bytes(), b"our own file")


if __name__ == "__main__":
    unittest.main()
