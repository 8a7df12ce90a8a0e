"""Panel addresses with a bare "%" (user text in the query or in a hash route), as the web view loads them:
the start address keeps them as typed, the main window keeps its commands on such a page, and a foreign
page of the same form is still refused."""

# e2e-timeout: 300

import json
import urllib.parse

from harness import PANEL_HOST, TITLE_EN, ShellTestCase, panel_url

LOAD_TIMEOUT = 30.0
ENGLISH = {"LANG": "en_US.UTF-8"}
SALE = "https://%s/app/quillnest/sale?off=50%%" % PANEL_HOST
TAG_ROUTE = "https://%s/app/quillnest#/tag/100%%" % PANEL_HOST

PROBE = ["lumvo_gate_open", "lumvo_gate_show", "lumvo_app_ready", "plugin:app|name", "plugin:app|identifier",
         "plugin:window|title"]
OWN_PAGE = {
    "lumvo_gate_open": (True, None),
    "lumvo_gate_show": (True, None),
    "lumvo_app_ready": (True, None),
    "plugin:app|name": (True, "Lumvo-quillnest"),
    "plugin:app|identifier": (True, "io.lumvo.desktop.quillnest"),
    "plugin:window|title": (True, TITLE_EN),
}


def outcome(result):
    return (True, result.get("value")) if result["ok"] else (False, result["error"])


# Moves the page to each address in place (history.replaceState, as a hash router does), lets the shell
# see the new address, and calls the probe there; then goes on to a foreign page.
def walk_script(targets, foreign):
    return ("const seen = [];\n"
            "for (const target of %s) {\n"
            "  history.replaceState(null, '', target);\n"
            "  await new Promise((r) => setTimeout(r, 300));\n"
            "  const results = [];\n"
            "  for (const cmd of %s) results.push(await invoke(cmd, {}));\n"
            "  seen.push({href: location.href, results});\n"
            "}\n"
            "await report({kind: 'walked', seen});\n"
            "location.href = %s;\n"
            "return seen.length;" % (json.dumps(targets), json.dumps(PROBE), json.dumps(foreign)))


class StartAddress(ShellTestCase):
    def test_a_bare_percent_start_address_is_kept_as_typed_and_loaded(self):
        shell = self.start_shell([SALE], ENGLISH)
        shell.wait_window(lambda w: w.title() == TITLE_EN, LOAD_TIMEOUT)
        load = self.standin.wait_report(kind="load", timeout=LOAD_TIMEOUT)
        self.assertEqual(load["href"], SALE)
        self.assertEqual(load["panel"], SALE)
        loaded = self.standin.requests("/app/quillnest/sale")
        self.assertTrue(loaded, "the sale page was never asked for")
        self.assertEqual(loaded[0]["query"], "off=50%")
        self.assertEqual(self.standin.requests("/app/quillnest"), [], "the panel address was loaded instead")


class Commands(ShellTestCase):
    def test_the_main_window_keeps_its_commands_on_bare_percent_addresses(self):
        foreign = ("https://other.example/app/quillnest/sale?off=50%&" +
                   urllib.parse.urlencode({"tag": "foreign", "cmds": json.dumps([[cmd, {}] for cmd in PROBE])},
                                          quote_via=urllib.parse.quote))
        shell = self.start_shell([panel_url(tag="walk", js=walk_script([SALE, TAG_ROUTE], foreign))], ENGLISH)
        shell.wait_window(lambda w: w.title() == TITLE_EN, LOAD_TIMEOUT)
        walked = self.standin.wait_report(kind="walked", tag="walk", timeout=LOAD_TIMEOUT)
        self.assertEqual([page["href"] for page in walked["seen"]], [SALE, TAG_ROUTE])
        for page in walked["seen"]:
            with self.subTest(page=page["href"]):
                self.assertEqual({r["cmd"]: outcome(r) for r in page["results"]}, OWN_PAGE)
        done = self.standin.wait_report(kind="cmds-done", tag="foreign", timeout=LOAD_TIMEOUT)
        self.assertEqual(done["href"], foreign)
        self.assertEqual({r["cmd"]: outcome(r) for r in done["results"]},
                         {cmd: (False, "Command %s not allowed by ACL" % cmd) for cmd in PROBE})
