"""The clipboard after pastes in the real program: the user's own text comes back
once, after the newest paste, and a copy the user makes meanwhile is left alone.
The pastes are the main page's own inject_text command, called through WebKit's
remote inspector, so that they can be placed a chosen time apart.

    python3 test_clipboard_restore.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import json
import sys
import time
import unittest

from dictation_desktop import enter_private_network, xdotool
import test_dictation
from test_dictation import EARLIER_CLIPBOARD, DictationCase

# The program gives the clipboard back this long after a paste.
RESTORE_DELAY = 0.8
# Beyond the restore delay: the clipboard is watched this much longer, for a late restore.
SETTLED = 0.7


class ClipboardRestore(DictationCase):
    def paste(self, texts, apart_ms):
        """Calls inject_text from the page for each text, starting them `apart_ms`
        apart; returns when the last has answered, with the time since its start."""
        result = self.page.evaluate(f"""(async () => {{
            const texts = {json.dumps(texts)};
            const answers = [];
            let lastStart = 0;
            for (let i = 0; i < texts.length; i++) {{
                if (i > 0) await new Promise((r) => setTimeout(r, {apart_ms}));
                lastStart = performance.now();
                answers.push(window.quendrava.invoke('inject_text', {{text: texts[i]}}).then(() => 'ok', (e) => String(e)));
            }}
            const results = await Promise.all(answers);
            return {{results, sinceLastStart: performance.now() - lastStart}};
        }})()""")
        self.assertEqual(result["results"], ["ok"] * len(texts))
        return time.monotonic() - result["sinceLastStart"] / 1000

    def watch_clipboard(self, since, until):
        """(seconds after `since`, text) each time the clipboard's text was seen to change, until `until`."""
        changes = []
        while time.monotonic() < until:
            text = self.entry.clipboard()
            if not changes or changes[-1][1] != text:
                changes.append((round(time.monotonic() - since, 2), text))
            time.sleep(0.02)
        return changes

    def test_two_pastes_half_a_second_apart_give_back_the_users_clipboard(self):
        self.start_with_inspector()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.entry.focus()
        second_paste = self.paste(["first ", "second"], apart_ms=500)
        self.entry.wait_for_text("first second")

        changes = self.watch_clipboard(second_paste, until=second_paste + RESTORE_DELAY + SETTLED)
        self.assertEqual(changes[-1][1], EARLIER_CLIPBOARD, f"clipboard over time: {changes}")
        # It came back once, from the newest paste's restore: not before that paste's 800 ms.
        given_back = [at for at, text in changes if text == EARLIER_CLIPBOARD]
        self.assertEqual(len(given_back), 1, f"clipboard over time: {changes}")
        self.assertGreaterEqual(given_back[0], RESTORE_DELAY - 0.05, f"clipboard over time: {changes}")

    def test_a_copy_made_300_ms_after_a_paste_survives_the_restore(self):
        self.start_with_inspector()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.entry.focus()
        pasted = self.paste(["dictated words"], apart_ms=0)
        self.entry.wait_for_text("dictated words")

        # The user selects something and copies it with Ctrl+C, 300 ms after the paste.
        own_copy = "copied by the user"
        self.entry.command(f"set {own_copy}")
        self.entry.command(f"select 0 {len(own_copy)}")
        time.sleep(max(0.0, pasted + 0.3 - time.monotonic()))
        xdotool(self.desk, "key", "--clearmodifiers", "ctrl+c")
        copied_after = time.monotonic() - pasted
        self.assertLess(copied_after, RESTORE_DELAY - 0.2, "the copy came too late to test anything")

        changes = self.watch_clipboard(pasted, until=pasted + RESTORE_DELAY + SETTLED)
        self.assertEqual(changes[-1][1], own_copy, f"clipboard over time: {changes}")


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
