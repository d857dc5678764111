#!/usr/bin/env python3
"""The HTML page of vidlo-rules in headless Chromium.

Renders fixture rules with render_page, loads each page from a file:// URL
and checks, after the page's script ran, what a user relies on: every rule
has its row and its mark, the texts arrive unharmed and inert, a click on a
header (a real mouse event) sorts by the full values, the filter box hides
rows and dims their marks, and the page fetches nothing.

The browser is driven over the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by NUL, commands on the
browser's fd 3, replies and events on its fd 4), so nothing but the Python
standard library is needed. The browser is $VIDLO_CHROMIUM, else
chromium-headless-shell or chromium on PATH; without one the test is skipped
(exit status 77).

Also usable by hand:
  page_test.py screenshot PAGE.html OUT.png [--hover RULE] [--width W --height H]
  page_test.py measure PAGE.html...     (load time and memory of big pages)

docs/rules-page.png is the page of the README's holdout path (the Titanic
table split by vidlo-csv --holdout 0.5, mined at confidence 0 % and support
0.5 %), at 1400 pixels:
  vidlo-rules -p titanic.desc -c titanic.codes --data titanic.dat \
      --holdout titanic.holdout.dat -f html -o page.html titanic-report.txt
  page_test.py screenshot page.html docs/rules-page.png --hover 17 --width 1400 --height 900
"""

import argparse
import base64
import fcntl
import json
import math
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def find_browser():
    env = os.environ.get("VIDLO_CHROMIUM")
    if env:
        return env if shutil.which(env) else None
    for name in ("chromium-headless-shell", "chromium"):
        path = shutil.which(name)
        if path:
            return path
    # Debian installs the shell outside PATH on some releases.
    for path in ("/usr/lib/chromium/chromium-headless-shell", "/usr/lib/chromium-headless-shell/chromium-headless-shell"):
        if os.access(path, os.X_OK):
            return path
    return None


class Browser:
    """One headless browser with one page, spoken to over the pipe."""

    def __init__(self, path, width=1400, height=900):
        self.profile = tempfile.mkdtemp(prefix="vidlo-page-test-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # Keep the child's ends clear of 3 and 4 so that moving them there
        # cannot overwrite one with the other.
        child_in = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)

        def place_fds():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        args = [path, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio",
                "--hide-scrollbars", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % (width, height)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # the sandbox refuses to run as root
        self.log = tempfile.TemporaryFile()  # the browser's complaints, shown if it dies
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.log, preexec_fn=place_fds,
                                     close_fds=False)  # else fds 3 and 4 close after place_fds
        os.close(child_in)
        os.close(child_out)
        self.wfd, self.rfd = to_browser_w, from_browser_r
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None
        try:
            target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
            self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                     session=False)["sessionId"]
            for domain in ("Page", "Runtime", "Network"):
                self.call(domain + ".enable")
            self.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        except BaseException:
            self.close()
            raise

    def close(self):
        try:
            if self.proc.poll() is None:
                self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.wfd)
        os.close(self.rfd)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _died(self):
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        self.log.seek(0)
        tail = self.log.read().decode(errors="replace").splitlines()[-15:]
        raise RuntimeError("the browser closed the pipe (exit status %s); it said:\n%s"
                           % (self.proc.poll(), "\n".join(tail)))

    def _read_message(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the browser did not answer in time")
            ready, _, _ = select.select([self.rfd], [], [], left)
            if ready:
                chunk = os.read(self.rfd, 1 << 20)
                if not chunk:
                    self._died()
                self.buf += chunk
        message, self.buf = self.buf.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        data = json.dumps(msg).encode() + b"\0"
        try:
            while data:
                data = data[os.write(self.wfd, data):]
        except BrokenPipeError:
            self._died()
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, method, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            for i, ev in enumerate(self.events):
                if ev["method"] == method:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def load(self, path, timeout=120):
        """Opens the file, waits for the load event; returns seconds taken."""
        self.events.clear()
        url = "file://" + os.path.abspath(path)
        start = time.monotonic()
        self.call("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired", timeout)
        self.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        return url, time.monotonic() - start

    def eval(self, expr):
        res = self.call("Runtime.evaluate", {"expression": expr, "returnByValue": True,
                                             "awaitPromise": True})
        if "exceptionDetails" in res:
            raise RuntimeError("script failed: %s\n%s" % (res["exceptionDetails"], expr))
        return res["result"].get("value")

    def mouse(self, kind, x, y, clicks=1):
        params = {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseMoved" else "none",
                  "clickCount": clicks if kind != "mouseMoved" else 0}
        self.call("Input.dispatchMouseEvent", params)

    def click(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y)
        self.mouse("mouseReleased", x, y)

    def memory(self):
        """Memory of the browser and all its processes (Linux; proportional set size)."""
        parent, rss = {}, {}
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parent[int(pid)] = int(fields[1])
                rss[int(pid)] = int(fields[21]) * os.sysconf("SC_PAGE_SIZE")
                with open("/proc/%s/smaps_rollup" % pid) as f:  # shared pages counted once
                    for line in f:
                        if line.startswith("Pss:"):
                            rss[int(pid)] = int(line.split()[1]) * 1024
            except (OSError, IndexError, ValueError):
                pass

        def in_tree(pid):
            while pid > 1:
                if pid == self.proc.pid:
                    return True
                pid = parent.get(pid, 0)
            return False
        return sum(size for pid, size in rss.items() if in_tree(pid))

    def screenshot(self, out):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(out, "wb") as f:
            f.write(base64.b64decode(data))

    def exceptions(self):
        return [ev["params"]["exceptionDetails"] for ev in self.events
                if ev["method"] == "Runtime.exceptionThrown"]

    def requests(self):
        return [ev["params"]["request"]["url"] for ev in self.events
                if ev["method"] == "Network.requestWillBeSent"]


# ---------------------------------------------------------------- fixtures

INT_FIELDS = {"rule", "a", "b", "c", "d", "n", "holdout_a", "holdout_b", "holdout_c", "holdout_d"}
TEXT_FIELDS = {"antecedent", "succedent"}


def read_rows(path):
    rows, header = [], None
    with open(path, encoding="utf-8", newline="\n") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            row = {}
            for name, cell in zip(header, cells):
                row[name] = cell if name in TEXT_FIELDS else (int(cell) if name in INT_FIELDS else float(cell))
            rows.append(row)
    return rows


def natural_key(text):
    """Case ignored, digit runs by their value: how the page orders text."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text.lower())]


def expected_order(rows, field, direction):
    """Rule numbers as the page must order them: ties by rule, NaN last."""
    by_rule = sorted(rows, key=lambda r: r["rule"])
    if field in TEXT_FIELDS:
        ordered = sorted(by_rule, key=lambda r: natural_key(r[field]), reverse=direction < 0)
    else:
        numbers = [r for r in by_rule if not math.isnan(r[field])]
        ordered = sorted(numbers, key=lambda r: r[field], reverse=direction < 0)
        ordered += [r for r in by_rule if math.isnan(r[field])]
    return [r["rule"] for r in ordered]


def rule_text(r):
    return r["antecedent"] + " \u21d2 " + r["succedent"]


# ------------------------------------------------------------------ checks

class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)
            print("FAIL: " + what)
        return ok


def dom_order(b):
    return b.eval("Array.from(document.querySelectorAll('#rules tbody tr')).map(tr => +tr.dataset.rule)")


def click_header(b, column):
    """Clicks the header of column where it is on the screen, as a user would."""
    rect = b.eval("""(() => {
      const th = document.querySelector('#rules th[data-col="%s"]');
      th.scrollIntoView({block: 'nearest', inline: 'center'});
      const r = th.querySelector('button').getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })()""" % column)
    b.click(rect["x"], rect["y"])


def type_filter(b, text):
    rect = b.eval("(() => { const r = document.getElementById('filter').getBoundingClientRect();"
                  " return {x: r.left + 10, y: r.top + r.height / 2}; })()")
    b.click(rect["x"], rect["y"])
    b.eval("document.getElementById('filter').select()")
    if text:
        b.call("Input.insertText", {"text": text})
    else:
        b.call("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Delete", "code": "Delete",
                                          "windowsVirtualKeyCode": 46})
        b.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Delete", "code": "Delete",
                                          "windowsVirtualKeyCode": 46})
    b.eval("new Promise(r => setTimeout(r, 400))")  # past the filter's pause on big tables


def check_every_rule_present(b, fail, rows, title):
    got = b.eval("""(() => {
      const trs = Array.from(document.querySelectorAll('#rules tbody tr'));
      const marks = Array.from(document.querySelectorAll('#plot [data-rule]'));
      return {
        rows: trs.map(tr => ({rule: tr.dataset.rule, ant: tr.cells[1].textContent,
                              suc: tr.cells[2].textContent,
                              v: Array.from(tr.cells).map(td => td.dataset.v === undefined ? null : td.dataset.v)})),
        marks: marks.map(m => ({rule: m.dataset.rule, tag: m.tagName,
                                title: m.querySelector('title') ? m.querySelector('title').textContent : null})),
        heads: Array.from(document.querySelectorAll('#rules thead th')).map(th => th.dataset.col),
        h1: document.querySelector('h1').textContent, title: document.title,
        pwned: typeof window.pwned, strays: document.querySelectorAll('img, b, iframe, object, embed').length,
        scripts: document.scripts.length,
        links: document.querySelectorAll('[src], [href], link').length,
      };
    })()""")
    want = [str(r["rule"]) for r in rows]
    fail.check([r["rule"] for r in got["rows"]] == want,
               "rows in the given order, one per rule: got %s, want %s" % ([r["rule"] for r in got["rows"]], want))
    fail.check(sorted(m["rule"] for m in got["marks"]) == sorted(want),
               "one mark per rule: got %s" % sorted(m["rule"] for m in got["marks"]))
    by_rule = {str(r["rule"]): r for r in rows}
    for m in got["marks"]:
        r = by_rule.get(m["rule"])
        fail.check(r is not None and m["title"] is not None and m["title"].startswith(rule_text(r) + " ("),
                   "mark %s has the rule as its <title>: %r" % (m["rule"], m["title"]))
    for tr in got["rows"]:
        r = by_rule.get(tr["rule"])
        if r is None:
            continue
        fail.check(tr["ant"] == r["antecedent"] and tr["suc"] == r["succedent"],
                   "row %s shows the names as they are: %r / %r" % (tr["rule"], tr["ant"], tr["suc"]))
        for col, v in zip(got["heads"], tr["v"]):
            if col in TEXT_FIELDS:
                continue
            want_v = float(r[col])
            ok = v is not None and ((math.isnan(want_v) and v == "NaN") or float(v) == want_v)
            fail.check(ok, "row %s column %s carries its full value: %r, want %r" % (tr["rule"], col, v, want_v))
    fail.check(got["h1"] == title and got["title"] == title,
               "the title shown as given: %r / %r" % (got["h1"], got["title"]))
    fail.check(got["pwned"] == "undefined" and got["strays"] == 0 and got["scripts"] == 2,
               "no text from the rules became markup or script: pwned %s, elements %d, scripts %d"
               % (got["pwned"], got["strays"], got["scripts"]))
    fail.check(got["links"] == 0, "nothing on the page points elsewhere: %d elements" % got["links"])


def check_sorting(b, fail, rows):
    # Each case: column, first direction (+1 ascending), what a wrong sort would give.
    cases = [
        ("lift", -1),        # 1.2341 and 1.2344 both show 1.234
        ("conviction", -1),  # infinity above all, NaN last both ways
        ("p_value", 1),      # 0, 5e-324, 1e-300: equal when rounded, and as text 1e-300 > 0.5
        ("a", -1),           # 10 < 9 as text
        ("antecedent", 1),
        ("rule", 1),
    ]
    for col, first in cases:
        click_header(b, col)
        got = dom_order(b)
        fail.check(got == expected_order(rows, col, first),
                   "first click on %s: got %s, want %s" % (col, got, expected_order(rows, col, first)))
        sort_attr = b.eval("document.querySelector('#rules th[data-col=\"%s\"]').getAttribute('aria-sort')" % col)
        fail.check(sort_attr == ("ascending" if first > 0 else "descending"),
                   "%s header shows the direction: %r" % (col, sort_attr))
        click_header(b, col)
        got = dom_order(b)
        fail.check(got == expected_order(rows, col, -first),
                   "second click on %s reverses: got %s, want %s" % (col, got, expected_order(rows, col, -first)))


def check_filter(b, fail, rows):
    for text in ("c=3", "A=1 & B=2", "</script>", "&amp;", "v\u011bk \u017eena", "no such rule", ""):
        type_filter(b, text)
        got = b.eval("""(() => ({
          shown: Array.from(document.querySelectorAll('#rules tbody tr'))
                   .filter(tr => tr.offsetParent !== null).map(tr => +tr.dataset.rule).sort((x, y) => x - y),
          dim: Array.from(document.querySelectorAll('#plot circle.dim')).map(c => +c.dataset.rule).sort((x, y) => x - y),
          count: document.getElementById('shown').textContent }))()""")
        terms = text.lower().split()
        want = sorted(r["rule"] for r in rows if all(t in rule_text(r).lower() for t in terms))
        fail.check(got["shown"] == want, "filter %r shows rules %s, want %s" % (text, got["shown"], want))
        want_dim = sorted(r["rule"] for r in rows if r["rule"] not in want)
        fail.check(got["dim"] == want_dim, "filter %r dims marks %s, want %s" % (text, got["dim"], want_dim))
        fail.check(got["count"].startswith(str(len(want))), "filter %r counts %r" % (text, got["count"]))


def check_holdout(b, fail, rows):
    """Rules that held up on holdout data are marked in the table and the plot,
    and the checkbox (a real click) keeps only them, together with the filter."""
    want = sorted(r["rule"] for r in rows if r["holdout_p_adjusted"] <= 0.05)
    fail.check(0 < len(want) < len(rows), "the fixture has rules on both sides: %s" % want)
    got = b.eval("""(() => ({
      rows: Array.from(document.querySelectorAll('#rules tbody tr.held')).map(tr => +tr.dataset.rule).sort((x, y) => x - y),
      marks: Array.from(document.querySelectorAll('#plot circle.held')).map(c => +c.dataset.rule).sort((x, y) => x - y),
      heads: Array.from(document.querySelectorAll('#rules thead th')).map(th => th.dataset.col).slice(-3),
      count: document.getElementById('held-count').textContent }))()""")
    fail.check(got["rows"] == want, "held rows %s, want %s" % (got["rows"], want))
    fail.check(got["marks"] == want, "held marks %s, want %s" % (got["marks"], want))
    fail.check(got["heads"] == ["holdout_confidence", "holdout_p_adjusted", "productive_p"],
               "the last headers: %s" % got["heads"])
    fail.check(got["count"] == "%d of %d" % (len(want), len(rows)), "held count %r" % got["count"])
    rect = b.eval("(() => { const r = document.getElementById('held-only').getBoundingClientRect();"
                  " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
    for text, checked in (("", True), ("Female", True), ("Female", False)):
        type_filter(b, text)
        if b.eval("document.getElementById('held-only').checked") != checked:
            b.click(rect["x"], rect["y"])
        shown = b.eval("""Array.from(document.querySelectorAll('#rules tbody tr'))
            .filter(tr => tr.offsetParent !== null).map(tr => +tr.dataset.rule).sort((x, y) => x - y)""")
        expect = sorted(r["rule"] for r in rows if (not checked or r["rule"] in want)
                        and text.lower() in rule_text(r).lower())
        fail.check(shown == expect, "held only %s, filter %r: shows %s, want %s" % (checked, text, shown, expect))


def check_hover(b, fail, rows):
    r = rows[0]
    at = b.eval("""(() => { const m = document.querySelector('#plot circle[data-rule="%d"]');
      m.scrollIntoView({block: 'nearest'}); const q = m.getBoundingClientRect();
      return {x: q.left + q.width / 2, y: q.top + q.height / 2}; })()""" % r["rule"])
    b.mouse("mouseMoved", at["x"], at["y"])
    got = b.eval("""(() => { const t = document.getElementById('tip');
      return {hidden: t.hidden, text: t.querySelector('.rule') ? t.querySelector('.rule').textContent : null}; })()""")
    fail.check(not got["hidden"] and got["text"] == rule_text(r),
               "pointer on mark %d shows its rule: %r" % (r["rule"], got))
    b.mouse("mouseMoved", 2, 2)
    got = b.eval("""(() => ({hidden: document.getElementById('tip').hidden,
      title: !!document.querySelector('#plot circle[data-rule="%d"] title')}))()""" % r["rule"])
    fail.check(got["hidden"] and got["title"], "pointer away hides the tooltip and keeps the <title>: %r" % got)


def embedded_rows(page):
    """The rows as the page carries them, as dicts by field name."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    opening = '<script type="application/json" id="rule-data">'
    data = json.loads(text[text.index(opening) + len(opening):text.index("</script>", text.index(opening))])
    return [dict(zip(data["fields"], row)) for row in data["rows"]]


def displayed(b):
    return b.eval("Array.from(document.querySelectorAll('#rules tbody tr'))"
                  ".filter(tr => tr.offsetParent !== null).map(tr => +tr.dataset.rule)")


def check_big_page(b, fail, page):
    """Ten thousand rules: all there, one page of them displayed, in order."""
    rows = embedded_rows(page)
    got = b.eval("""(() => { const trs = document.querySelectorAll('#rules tbody tr');
      const rules = new Set(Array.from(trs, tr => tr.dataset.rule));
      const marks = new Set(Array.from(document.querySelectorAll('#plot circle[data-rule]'), m => m.dataset.rule));
      return {rows: trs.length, rules: rules.size, marks: marks.size,
              missing: Array.from(new Set([...rules, ...marks])).length}; })()""")
    fail.check(got == {"rows": 10000, "rules": 10000, "marks": 10000, "missing": 10000},
               "10000 rules: each has its row and its mark: %r" % got)
    fail.check(displayed(b) == [r["rule"] for r in rows[:500]], "10000 rules: the first 500 displayed")
    click_header(b, "confidence")
    by_conf = expected_order(rows, "confidence", -1)
    fail.check(displayed(b) == by_conf[:500], "10000 rules: a click on confidence shows the 500 highest")
    cells = b.eval("Array.from(document.querySelectorAll('#rules tbody tr'))"
                   ".filter(tr => tr.offsetParent !== null).map(tr => tr.cells.length)")
    fail.check(cells == [14] * 500, "10000 rules: the rows displayed have their cells")
    at = b.eval("(() => { const r = document.getElementById('next').getBoundingClientRect();"
                " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
    b.click(at["x"], at["y"])
    fail.check(displayed(b) == by_conf[500:1000], "10000 rules: next shows the following 500")
    # A click on a mark shows the page that holds its row: a mark of a rule
    # off this page, that nothing covers.
    at = b.eval("""((onPage) => { const marks = document.getElementById('marks').children;
      for (let k = marks.length - 1; k >= 0; k--) {
        const m = marks[k], q = m.getBoundingClientRect(), x = q.left + q.width / 2, y = q.top + q.height / 2;
        if (!onPage.has(+m.dataset.rule) && document.elementFromPoint(x, y) === m) return {rule: +m.dataset.rule, x: x, y: y};
      } })(new Set(%s))""" % json.dumps(by_conf[500:1000]))
    b.click(at["x"], at["y"])
    place = by_conf.index(at["rule"]) // 500 * 500
    fail.check(displayed(b) == by_conf[place:place + 500],
               "10000 rules: a click on the mark of rule %d shows its page (rows %d-)" % (at["rule"], place + 1))
    type_filter(b, "Q7=answer 3 level 2")
    terms = ["q7=answer", "3", "level", "2"]
    match = {r["rule"] for r in rows if all(t in rule_text(r).lower() for t in terms)}
    hidden = b.eval("Array.from(document.querySelectorAll('#rules tbody tr')).filter(tr => tr.hidden).map(tr => +tr.dataset.rule)")
    fail.check(0 < len(match) < 10000 and set(hidden) == {r["rule"] for r in rows} - match,
               "10000 rules: the filter hides exactly the rules without the words (%d match)" % len(match))
    fail.check(displayed(b) == [k for k in by_conf if k in match][:500],
               "10000 rules: the filter shows the first matching rules in the order chosen")


def check_layout(b, fail, name, width=1400):
    """At a window of 1400 pixels (and wider) every column is in view, and the
    lift legend stays beside the table, never over it."""
    got = b.eval("""(() => { const s = document.querySelector('.scroll');
      const legend = document.querySelector('#legend svg'), pane = document.getElementById('table-pane');
      return {scroll: s.scrollWidth, client: s.clientWidth, win: window.innerWidth,
              legend: legend ? legend.getBoundingClientRect().right : 0,
              table: pane.getBoundingClientRect().left}; })()""")
    fail.check(got["win"] == width and got["scroll"] <= got["client"],
               "%s: at %d px the table needs no sideways scrolling: %r" % (name, width, got))
    fail.check(got["legend"] <= got["table"], "%s: at %d px the legend is clear of the table: %r" % (name, width, got))


def check_tip_clear_of_table(b, fail, name):
    """With the pointer on any mark, the tooltip stays in the window and never
    covers the table (beside the plot or under it)."""
    count = b.eval("document.querySelectorAll('#plot circle[data-rule]').length")
    worst = None
    for k in range(count):
        at = b.eval("""(() => { const m = document.querySelectorAll('#plot circle[data-rule]')[%d];
          m.scrollIntoView({block: 'nearest'}); const q = m.getBoundingClientRect();
          return {x: q.left + q.width / 2, y: q.top + q.height / 2, rule: m.dataset.rule}; })()""" % k)
        b.mouse("mouseMoved", at["x"], at["y"])
        got = b.eval("""(() => { const t = document.getElementById('tip'), q = t.getBoundingClientRect(),
          p = document.getElementById('table-pane').getBoundingClientRect();
          const across = Math.min(q.right, p.right) - Math.max(q.left, p.left),
                down = Math.min(q.bottom, p.bottom) - Math.max(q.top, p.top);
          return {hidden: t.hidden, covered: across > 0 && down > 0 ? Math.round(across * down) : 0,
                  inWindow: q.left >= 0 && q.top >= 0 && q.right <= innerWidth && q.bottom <= innerHeight,
                  tip: [q.left, q.top, q.right, q.bottom].map(Math.round),
                  table: [p.left, p.top].map(Math.round)}; })()""")
        if got["hidden"] or got["covered"] or not got["inWindow"]:
            worst = dict(got, rule=at["rule"])
            break
        b.mouse("mouseMoved", 2, 2)
    fail.check(worst is None, "%s: the tooltip of a mark stays in the window, clear of the table: %r" % (name, worst))


def check_sticky_rule(b, fail, rows):
    """In a window too narrow for every column, a click on the last header
    sorts by it and shows it, and the rule's three columns stay in view."""
    got = b.eval("""(() => { const s = document.querySelector('.scroll');
      return {scroll: s.scrollWidth, client: s.clientWidth}; })()""")
    fail.check(got["scroll"] > got["client"], "narrow window: the table scrolls sideways: %r" % got)
    rect = b.eval("""(() => { const pane = document.querySelector('.scroll');
      pane.scrollLeft = pane.scrollWidth;
      const r = document.querySelector('#rules th[data-col="productive_p"] button').getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()""")
    b.click(rect["x"], rect["y"])
    want = expected_order(rows, "productive_p", 1)
    fail.check(dom_order(b)[:len(want)] == want, "narrow window: sorted by productive_p")
    got = b.eval("""(() => { const pane = document.querySelector('.scroll'), box = pane.getBoundingClientRect();
      const th = document.querySelector('#rules th[data-col="productive_p"]').getBoundingClientRect();
      const tr = document.querySelector('#rules tbody tr');
      const seen = Array.from(tr.cells).slice(0, 3).map(td => { const q = td.getBoundingClientRect();
        const at = document.elementFromPoint(q.left + q.width / 2, q.top + q.height / 2);
        return !!at && td.contains(at) && q.left >= box.left - 1; });
      return {left: pane.scrollLeft, header: th.left >= box.left && th.right <= box.right + 1, seen: seen}; })()""")
    fail.check(got["left"] > 0 and got["header"], "narrow window: the sorted column scrolled into view: %r" % got)
    fail.check(got["seen"] == [True, True, True], "narrow window: rule, antecedent and succedent in view: %r" % got)


def check_holdout_tooltip(b, fail, rows):
    """The tooltip gives the holdout figures as the table shows them."""
    r = rows[0]
    at = b.eval("""(() => { const m = document.querySelector('#plot circle[data-rule="%d"]');
      const q = m.getBoundingClientRect(); return {x: q.left + q.width / 2, y: q.top + q.height / 2}; })()""" % r["rule"])
    b.mouse("mouseMoved", at["x"], at["y"])
    got = b.eval("""(() => { const tds = Array.from(document.querySelectorAll('#tip td')).map(td => td.textContent);
      const tip = {}; for (let k = 0; k + 1 < tds.length; k += 2) tip[tds[k]] = tds[k + 1];
      const tr = document.querySelector('#rules tbody tr[data-rule="%d"]'), heads = Array.from(document.querySelectorAll('#rules thead th'));
      const cell = name => tr.cells[heads.findIndex(th => th.dataset.col === name)].textContent;
      return {tip: tip, confidence: cell('holdout_confidence'), p: cell('holdout_p_adjusted'), productive: cell('productive_p')}; })()""" % r["rule"])
    b.mouse("mouseMoved", 2, 2)
    tip = got["tip"]
    fail.check(tip.get("holdout confidence") == got["confidence"] and tip.get("holdout p adjusted") == got["p"]
               and tip.get("productive p") == got["productive"]
               and tip.get("holdout a b c d") == "%d %d %d %d" % (r["holdout_a"], r["holdout_b"], r["holdout_c"], r["holdout_d"])
               and "holdout lift" in tip,
               "the tooltip of rule %d has its holdout figures: %r" % (r["rule"], got))


def check_long_labels(b, fail, rows):
    """Long items may break inside their words but never inside a number,
    and the cell still reads as the rule's text."""
    got = b.eval("""(() => ({
      numbers: Array.from(document.querySelectorAll('#rules tbody .nb')).map(s => [s.textContent, s.getClientRects().length]),
      wrapped: Array.from(document.querySelectorAll('#rules tbody td.text')).filter(td => td.getClientRects()[0].height > 30).length,
      texts: Array.from(document.querySelectorAll('#rules tbody tr')).map(tr => tr.cells[1].textContent)}))()""")
    broken = [n for n, lines in got["numbers"] if lines != 1]
    fail.check(len(got["numbers"]) >= 7 and not broken, "long labels: no number broken: %s" % broken)
    fail.check(got["wrapped"] > 0, "long labels: the fixture makes cells wrap")
    fail.check(got["texts"] == [r["antecedent"] for r in rows], "long labels: the text unchanged: %s" % got["texts"])


def check_grouped(b, fail, rows):
    """Grouped by succedent: a heading with the base rate above each group,
    kept through a sort and a filter."""
    def layout():
        return b.eval("""Array.from(document.querySelectorAll('#rules tbody tr')).filter(tr => !tr.hidden && !tr.classList.contains('offpage'))
          .map(tr => tr.classList.contains('group') ? 'H ' + tr.textContent : +tr.dataset.rule)""")
    succedents = []
    for r in rows:
        if r["succedent"] not in succedents:
            succedents.append(r["succedent"])

    def heading(y):
        first = next(r for r in rows if r["succedent"] == y)
        return "H %s base rate %.2f%% (%d of %d)" % (y, first["succedent_support"] * 100, first["a"] + first["c"], first["n"])

    def want(order, text=""):
        out = []
        for y in succedents:
            members = [k for k in order for r in rows if r["rule"] == k and r["succedent"] == y
                       and text.lower() in rule_text(r).lower()]
            if members:
                out += [heading(y)] + members
        return out
    fail.check(layout() == want([r["rule"] for r in rows]), "grouped: headings over the groups: %s" % layout())
    click_header(b, "lift")
    fail.check(layout() == want(expected_order(rows, "lift", -1)), "grouped: sorted by lift within the groups: %s" % layout())
    type_filter(b, "Child")
    fail.check(layout() == want(expected_order(rows, "lift", -1), "Child"), "grouped: filtered: %s" % layout())


def check_marks_apart(b, fail, rows, name, shared):
    """No mark covers another; the rules of one point say how many share it."""
    got = b.eval("""(() => Array.from(document.querySelectorAll('#marks circle')).map(c => ({
      rule: c.dataset.rule, x: +c.getAttribute('cx'), y: +c.getAttribute('cy'), r: +c.getAttribute('r'),
      title: c.querySelector('title').textContent})))()""")
    fail.check(len(got) == len(rows), "%s: one mark per rule" % name)
    close = [(p["rule"], q["rule"]) for i, p in enumerate(got) for q in got[i + 1:]
             if math.hypot(p["x"] - q["x"], p["y"] - q["y"]) < 2 * p["r"] - 0.5]
    fail.check(not close, "%s: no mark covers another: %s" % (name, close[:5]))
    for m in got:
        n = shared.get(m["rule"], 1)
        says = "; %d rules share this point)" % n
        fail.check(m["title"].endswith(says) == (n > 1),
                   "%s: mark %s names the %d rules of its point: %r" % (name, m["rule"], n, m["title"]))
    # The tooltip of a mark that shares its point says so too.
    hovered = 0
    for rule, n in shared.items():
        at = b.eval("""(() => { const c = document.querySelector('#marks circle[data-rule="%s"]');
          if (c.classList.contains('dim')) return null;
          const q = c.getBoundingClientRect(); return {x: q.left + q.width / 2, y: q.top + q.height / 2}; })()""" % rule)
        if at is None:
            continue
        b.mouse("mouseMoved", at["x"], at["y"])
        tip = b.eval("document.getElementById('tip').textContent")
        fail.check(tip.endswith("%d rules share this point" % n),
                   "%s: the tooltip of mark %s names the %d rules of its point: %r" % (name, rule, n, tip))
        b.mouse("mouseMoved", 2, 2)
        hovered += 1
    fail.check(hovered > 0 or not shared, "%s: a mark of a shared point to point at" % name)


def check_switches(b, fail, rows):
    """The switches hide the redundant rules and those on missing values, on at the start."""
    def state():
        return b.eval("""(() => ({
          boxes: Array.from(document.querySelectorAll('.switch input')).map(i => [i.id, i.checked]),
          rows: Array.from(document.querySelectorAll('#rules tbody tr')).filter(tr => !tr.hidden).map(tr => tr.dataset.rule),
          dim: Array.from(document.querySelectorAll('#marks circle.dim')).map(c => c.dataset.rule).sort(),
          shown: document.getElementById('shown').textContent}))()""")
    def want(hide_red, hide_mis):
        return [str(r["rule"]) for r in rows if not (hide_red and r["redundant"] == 1)
                and not (hide_mis and r["missing"] == 1)]
    got = state()
    fail.check(got["boxes"] == [["hide-redundant", True], ["hide-missing", True]],
               "two switches, both on: %r" % got["boxes"])
    fail.check(got["rows"] == want(True, True), "both on: rows %s, want %s" % (got["rows"], want(True, True)))
    fail.check(got["dim"] == sorted(set(str(r["rule"]) for r in rows) - set(want(True, True))),
               "both on: the marks of hidden rules dimmed: %s" % got["dim"])
    fail.check(got["shown"].startswith("%d of %d" % (len(want(True, True)), len(rows))),
               "both on: the count %r" % got["shown"])
    for box, hide_red, hide_mis in (("hide-redundant", False, True), ("hide-missing", False, False)):
        at = b.eval("""(() => { const q = document.getElementById('%s').getBoundingClientRect();
          return {x: q.left + q.width / 2, y: q.top + q.height / 2}; })()""" % box)
        b.click(at["x"], at["y"])
        got = state()
        fail.check(got["rows"] == want(hide_red, hide_mis),
                   "after a click on %s: rows %s, want %s" % (box, got["rows"], want(hide_red, hide_mis)))


def check_page_clean(b, fail, url, name):
    ex = b.exceptions()
    fail.check(not ex, "%s: no script error: %s" % (name, ex))
    others = [u for u in b.requests() if u != url]
    fail.check(not others, "%s: the page fetches nothing: %s" % (name, others))


def run_tests(args):
    browser = find_browser()
    if not browser:
        if os.environ.get("VIDLO_CHROMIUM"):
            print("skipped: VIDLO_CHROMIUM=%s is not a program" % os.environ["VIDLO_CHROMIUM"])
        else:
            print("skipped: no headless Chromium (install chromium-headless-shell with "
                  "scripts/install-deps, or set VIDLO_CHROMIUM to a browser)")
        return SKIP
    os.makedirs(args.work, exist_ok=True)
    fail = Failures()

    def render(*argv):
        subprocess.run([args.render] + list(argv), check=True)

    hostile_title = 'Rules of <survey> & "friends" </title><script>window.pwned=3</script>'
    hostile = os.path.join(args.work, "hostile.html")
    render(os.path.join(args.fixtures, "hostile.tsv"), hostile, hostile_title)
    empty = os.path.join(args.work, "empty.html")
    render(os.path.join(args.fixtures, "empty.tsv"), empty, "No rules")
    flagged = os.path.join(args.work, "flags.html")
    render(os.path.join(args.fixtures, "flags.tsv"), flagged, "Flags")
    held = os.path.join(args.work, "holdout.html")
    render(os.path.join(args.fixtures, "holdout.tsv"), held, "Titanic: rules on holdout data")
    long_labels = os.path.join(args.work, "long-labels.html")
    render(os.path.join(args.fixtures, "long-labels.tsv"), long_labels, "Long labels")
    grouped = os.path.join(args.work, "grouped.html")
    render("--grouped", os.path.join(args.fixtures, "holdout.tsv"), grouped, "Grouped by succedent")
    big = os.path.join(args.work, "big.html")
    render("--synthetic", "10000", big)

    b = Browser(browser)
    try:
        rows = read_rows(os.path.join(args.fixtures, "hostile.tsv"))
        url, _ = b.load(hostile)
        check_every_rule_present(b, fail, rows, hostile_title)
        check_hover(b, fail, rows)
        check_sorting(b, fail, rows)
        check_filter(b, fail, rows)
        check_layout(b, fail, "hostile rules")
        fail.check(b.eval("document.querySelectorAll('.switch').length") == 0,
                   "no rule redundant or on a missing value: no switch")
        check_page_clean(b, fail, url, "hostile rules")

        rows = read_rows(os.path.join(args.fixtures, "flags.tsv"))
        url, _ = b.load(flagged)
        check_every_rule_present(b, fail, rows, "Flags")
        check_layout(b, fail, "flagged rules")
        check_marks_apart(b, fail, rows, "flagged rules", {"3": 2, "4": 2, "5": 2, "8": 2})
        check_switches(b, fail, rows)
        check_page_clean(b, fail, url, "flagged rules")
        url, _ = b.load(held)
        held_rows = read_rows(os.path.join(args.fixtures, "holdout.tsv"))
        check_layout(b, fail, "holdout rules")
        check_holdout_tooltip(b, fail, held_rows)
        check_tip_clear_of_table(b, fail, "holdout rules at 1400 px")
        check_holdout(b, fail, held_rows)
        check_page_clean(b, fail, url, "holdout rules")
        url, _ = b.load(long_labels)
        check_long_labels(b, fail, read_rows(os.path.join(args.fixtures, "long-labels.tsv")))
        check_page_clean(b, fail, url, "long labels")
        url, _ = b.load(grouped)
        check_grouped(b, fail, held_rows)
        check_page_clean(b, fail, url, "grouped rules")

        url, _ = b.load(empty)
        got = b.eval("""(() => ({rows: document.querySelectorAll('#rules tbody tr').length,
          marks: document.querySelectorAll('[data-rule]').length,
          heads: document.querySelectorAll('#rules thead th').length,
          note: (document.getElementById('no-rules') || {}).textContent,
          plot: !!document.getElementById('plot'), shown: document.getElementById('shown').textContent}))()""")
        fail.check(got["rows"] == 0 and got["marks"] == 0 and got["heads"] == 14 and not got["plot"]
                   and got["note"] and got["shown"] == "0 rules",
                   "no rules: a note instead of the plot, the table header alone: %r" % got)
        type_filter(b, "x")
        check_page_clean(b, fail, url, "no rules")

        url, _ = b.load(big)
        check_big_page(b, fail, big)
        check_page_clean(b, fail, url, "10000 rules")
    finally:
        b.close()
    for width, check in ((1920, lambda b: check_layout(b, fail, "holdout rules", 1920)),
                         (1300, lambda b: check_sticky_rule(b, fail, held_rows)),
                         (1300, lambda b: check_tip_clear_of_table(b, fail, "holdout rules at 1300 px")),
                         (1100, lambda b: check_tip_clear_of_table(b, fail, "holdout rules at 1100 px"))):
        b = Browser(browser, width, 900)
        try:
            url, _ = b.load(held)
            check(b)
            check_page_clean(b, fail, url, "holdout rules at %d px" % width)
        finally:
            b.close()
    if fail.items:
        print("%d check(s) failed" % len(fail.items))
        return 1
    print("all checks passed")
    return 0


def run_screenshot(args):
    browser = find_browser()
    if not browser:
        print("no headless Chromium found", file=sys.stderr)
        return 1
    b = Browser(browser, args.width, args.height)
    try:
        b.load(args.page)
        if args.hover is not None:
            at = b.eval("""(() => { const q = document.querySelector('#plot circle[data-rule="%d"]').getBoundingClientRect();
              return {x: q.left + q.width / 2, y: q.top + q.height / 2}; })()""" % args.hover)
            b.mouse("mouseMoved", at["x"], at["y"])
            b.eval("new Promise(r => setTimeout(r, 100))")
        b.screenshot(args.out)
        if b.exceptions():
            print("script errors: %s" % b.exceptions(), file=sys.stderr)
            return 1
    finally:
        b.close()
    return 0


def run_measure(args):
    browser = find_browser()
    if not browser:
        print("no headless Chromium found", file=sys.stderr)
        return 1
    for page in args.pages:
        b = Browser(browser)  # a fresh one each, so that memory is the page's own
        try:
            _, secs = b.load(page, timeout=290)
            rows = b.eval("document.querySelectorAll('#rules tbody tr').length")
            start = time.monotonic()
            click_header(b, "confidence")
            b.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            sort_secs = time.monotonic() - start
            start = time.monotonic()
            type_filter(b, "answer 3")
            filter_secs = time.monotonic() - start - 0.4
            print("%s: %d rules, %.1f MB, loaded and drawn in %.2f s, sort %.2f s, filter %.2f s, browser memory %.0f MB"
                  % (page, rows, os.path.getsize(page) / 1e6, secs, sort_secs, filter_secs, b.memory() / 1e6))
        finally:
            b.close()
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "screenshot":
        p = argparse.ArgumentParser(prog="page_test.py screenshot")
        p.add_argument("page")
        p.add_argument("out")
        p.add_argument("--hover", type=int)
        p.add_argument("--width", type=int, default=1400)
        p.add_argument("--height", type=int, default=900)
        return run_screenshot(p.parse_args(sys.argv[2:]))
    if len(sys.argv) > 1 and sys.argv[1] == "measure":
        p = argparse.ArgumentParser(prog="page_test.py measure")
        p.add_argument("pages", nargs="+")
        return run_measure(p.parse_args(sys.argv[2:]))
    p = argparse.ArgumentParser()
    p.add_argument("--render", required=True, help="the render_page program")
    p.add_argument("--fixtures", required=True, help="the directory of the .tsv fixtures")
    p.add_argument("--work", required=True, help="where to write the pages")
    return run_tests(p.parse_args())


if __name__ == "__main__":
    sys.exit(main())
