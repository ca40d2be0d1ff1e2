#!/usr/bin/python3
"""Every example command line of the README runs, as a reader would type it.

The table below holds each line of the README's shell examples that runs
vantik (or curl against it), and how the test runs it: the README's command
as it stands, with only options added that end it in a moment (a live run
gets --for 1s, a server --port 0 and --for; a long --for shortened), or a
pipe's source replaced by lines given at once; the broker's block runs on
a broker of its own on a free port. A README example line that is not in the table, or a
row the README no longer has, fails the test, so an example cannot rot
unseen. The lines run in README order in a scratch folder holding a copy
of examples/, with HOME there too; a line that writes a file (-o) must have
written it.

Usage: readme_examples_test.py VANTIK_EXECUTABLE SOURCE_DIR
"""
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

# How a row is run: "plain" with no terminal; "tty" under script(1), which
# gives it a terminal of its own; "window" on an X server of its own
# (Xvfb), or SDL's offscreen driver where there is none;
# "serve" in the background until it prints its address, then it ends by
# its --for; the "curl" rows run against the first server, on its port.
PLAIN, TTY, WINDOW, SERVE, CURL = "plain", "tty", "window", "serve", "curl"
# The designer's rows: "design" runs as "serve" does; its "design-curl" rows
# run against the first of them and must succeed.
DESIGN, DESIGN_CURL = "design", "design-curl"
# The broker's rows: "broker" starts mosquitto on a free port; "mqtt-live"
# runs vantik in the background on it until its --for, once the broker has
# its status "online"; "mqtt-client" is a mosquitto_pub or mosquitto_sub
# given that port. Once the block's last row has run, the sign the group's
# set reached must show it.
BROKER, MQTT_LIVE, MQTT_CLIENT = "broker", "mqtt-live", "mqtt-client"
LIVE = "--for 1s"
FEED = "printf 'Build 1 started\\nBuild 1 green\\n' | "

# (the README's line without its comment, how it is run, options added (or
#  a pair: a part of the line and what replaces it), what stands for the
#  pipe's source before it)
ROWS = [
    ("vantik", TTY, LIVE, None),
    ('vantik run --caption "Hello" --led-type 3 --flash --display window --scale 4', WINDOW, LIVE, None),
    # One second of the script, the README's 30 s being 30 s of real time.
    ("vantik run --script examples/playlist.vts --display none --for 30s", PLAIN, ("--for 30s", "--for 1s"), None),
    ('vantik record --caption "Hello" -o hello.gif', PLAIN, "", None),
    ('vantik record --caption "Hello" --for 10s -o sign.gif', PLAIN, "", None),
    ('vantik run --caption "Hello" --speed 3', TTY, LIVE, None),
    ("vantik record --script examples/playlist.vts --for 24s --capture screen -o frames/%04d.png", PLAIN, "", None),
    ("vantik record --length 20 --for 2s --start 1.5s -o still.png", PLAIN, "", None),
    ('vantik save --caption "Open 9 to 5" --length 40 -o shop.frm', PLAIN, "", None),
    ("vantik run shop.frm", TTY, LIVE, None),
    ("vantik shop.frm", TTY, LIVE, None),
    ("vantik info", PLAIN, "", None),
    ("vantik info examples/board.frm", PLAIN, "", None),
    ("vantik record examples/board.frm --control 'ledRow(1)' --for 10s -o row1.gif", PLAIN, "", None),
    ('vantik serve --caption "Build green"', SERVE, "--port 0 --for 4s", None),
    ("tail -f build.log | vantik serve --caption-from -", SERVE, "--port 0 --for 2s", FEED),
    ("vantik serve shop.frm --bind 0.0.0.0 --token-file ~/.vantik-token", SERVE, "--port 0 --for 2s", None),
    ("tail -f build.log | vantik run --caption-from -", TTY, LIVE, FEED),
    ("curl -X PATCH -d '{\"Caption\": \"Deploying\", \"Flash\": true}' http://127.0.0.1:8080/api/controls/Lumaro1",
     CURL, "", None),
    ("vantik design", DESIGN, "--port 0 --for 4s", None),
    ("vantik design shop.frm --grid 60", DESIGN, "--port 0 --for 2s", None),
    ("curl -X POST -d '{\"class\": \"Lumaro\", \"Left\": 240, \"Top\": 240, \"Width\": 4200, \"Height\": 840}' "
     "http://127.0.0.1:8080/api/controls", DESIGN_CURL, "", None),
    ("curl -X PATCH -d '{\"Caption\": \"Open\", \"LedType\": 3}' http://127.0.0.1:8080/api/controls/Lumaro1",
     DESIGN_CURL, "", None),
    ("curl -X POST -d '{\"path\": \"door.frm\"}' http://127.0.0.1:8080/api/save", DESIGN_CURL, "", None),
    # The broker's block: the broker on a free port instead of 1883, both
    # signs on it in the background, then the publishes and the subscriber.
    ("mosquitto -p 1883", BROKER, "", None),
    ("vantik serve --mqtt mqtt://127.0.0.1:1883 --mqtt-device door --mqtt-group shop", MQTT_LIVE,
     "--port 0 --for 10s", None),
    ("vantik run --mqtt mqtt://127.0.0.1:1883 --mqtt-device window --mqtt-group shop --display window", MQTT_LIVE,
     "--for 10s", None),
    ('mosquitto_pub -t vantik/door/Lumaro1/caption/set -m "Back at 2"', MQTT_CLIENT, "", None),
    ("mosquitto_pub -t vantik/door/Lumaro1/set -m '{\"Length\": 40, \"Flash\": true}'", MQTT_CLIENT, "", None),
    ('mosquitto_pub -t vantik/group/shop/caption/set -m "Sale"', MQTT_CLIENT, "", None),
    # Ends after the retained statuses and states it is sent at once.
    ("mosquitto_sub -v -t 'vantik/#'", MQTT_CLIENT, "-C 4", None),
]


def fail(why):
    print("readme_examples_test: " + why, file=sys.stderr)
    sys.exit(1)


def readme_lines(readme):
    """The shell examples' lines that run vantik or curl, comments cut off."""
    lines, in_sh = [], False
    for line in open(readme, encoding="utf-8"):
        line = line.strip()
        if line.startswith("```"):
            in_sh = line == "```sh"
            continue
        if not in_sh:
            continue
        command = re.sub(r"\s+#.*$", "", line)
        words = shlex.split(command)
        runs_vantik = any(part.split()[:1] == ["vantik"] for part in command.split("|"))
        if runs_vantik or words[:1] in (["curl"], ["mosquitto"], ["mosquitto_pub"], ["mosquitto_sub"]):
            lines.append(command)
    return lines


def main():
    exe, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    listed = readme_lines(os.path.join(source, "README.md"))
    table = [row[0] for row in ROWS]
    missing = [line for line in listed if line not in table]
    gone = [line for line in table if line not in listed]
    if missing or gone:
        fail("the table and the README's examples differ:\n  not in the table: " + repr(missing) +
             "\n  not in the README: " + repr(gone))
    if table != listed:
        fail("the table's rows are not in the README's order")

    scratch = tempfile.mkdtemp(prefix="vantik_readme_")
    try:
        shutil.copytree(os.path.join(source, "examples"), os.path.join(scratch, "examples"))
        bin_dir = os.path.join(scratch, "bin")
        os.mkdir(bin_dir)
        os.symlink(exe, os.path.join(bin_dir, "vantik"))
        with open(os.path.join(scratch, ".vantik-token"), "w") as token:
            token.write("readme-example-token\n")
        os.chmod(os.path.join(scratch, ".vantik-token"), 0o600)
        env = dict(os.environ, HOME=scratch, PATH=bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                   TERM="xterm")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        run_rows(scratch, env)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("readme_examples_test: all %d example lines of the README ran" % len(ROWS))


def command_of(line, added, feed):
    """The shell line run for a README line."""
    if not line.startswith("vantik") and " vantik " not in line:
        return line + (" " + added if added else "")
    at = line.index("vantik")
    source, command = line[:at], line[at:]
    if isinstance(added, tuple):
        command, added = command.replace(*added), ""
    if source:
        if feed is None:
            fail("no source given for the pipe of: " + line)
        source = feed
    return source + command + (" " + added if added else "")


def check_output(scratch, line):
    """The file a line's -o names was written (a %04d name: its first frame)."""
    words = shlex.split(line)
    if "-o" not in words:
        return
    out = words[words.index("-o") + 1].replace("%04d", "0000")
    if not os.path.isfile(os.path.join(scratch, out)):
        fail("%s wrote no %s" % (line, out))


def run_rows(scratch, env):
    with Desktop() as desktop:
        run_rows_on(scratch, env, desktop)


class Desktop:
    """What a window needs: an Xvfb of its own (DISPLAY, SDL's x11 driver),
    or SDL's offscreen driver where Xvfb is not installed.

    Under the sanitizers the window's runs are not checked for leaks: SDL
    leaves blocks of Mesa's software renderer and of D-Bus allocated at the
    end (valgrind names swrast_dri.so and libdbus), which LeakSanitizer can
    only show from modules already unloaded, so no suppression reaches them.
    The window display's own tests run it under the sanitizers."""

    def __enter__(self):
        self.server = None
        quiet = {}
        if "ASAN_OPTIONS" in os.environ:
            quiet["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        if not shutil.which("Xvfb"):
            return dict(quiet, SDL_VIDEODRIVER="offscreen")
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                       pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            fail("Xvfb did not start")
        return dict(quiet, DISPLAY=":" + number, SDL_VIDEODRIVER="x11")

    def __exit__(self, *exc):
        if self.server:
            self.server.terminate()
            self.server.wait()


def run_rows_on(scratch, env, desktop):
    curls = [row[0] for row in ROWS if row[1] == CURL]
    design_curls = [row[0] for row in ROWS if row[1] == DESIGN_CURL]
    broker = None
    for line, how, added, feed in ROWS:
        if how in (CURL, DESIGN_CURL):
            continue
        shell = command_of(line, added, feed)
        if how in (BROKER, MQTT_LIVE, MQTT_CLIENT):
            broker = broker or Broker(scratch, env, desktop)
            broker.row(line, how, shell)
            continue
        if how == SERVE:
            serve(scratch, env, line, shell, curls)
            curls = []
        elif how == DESIGN:
            serve(scratch, env, line, shell, design_curls, None)
            design_curls = []
        else:
            run_env = dict(env)
            if how == WINDOW:
                run_env.update(desktop)
            argv = ["script", "-qec", shell, "/dev/null"] if how == TTY else ["bash", "-c", shell]
            done = subprocess.run(argv, cwd=scratch, env=run_env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                fail("%s (run as: %s) ended with %d:\n%s" %
                     (line, shell, done.returncode, (done.stderr or done.stdout)[-2000:].decode(errors="replace")))
            check_output(scratch, line)
    if broker:
        broker.finish()


def serve(scratch, env, line, shell, curls, expected=b'"Caption":"Deploying"'):
    server = subprocess.Popen(["bash", "-c", shell], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        first = server.stdout.readline().decode().strip()
        match = re.search(r"http://[^\s/]+:(\d+)/", first)
        if not match:
            fail("%s printed no address first but %r; its errors:\n%s" % (line, first, server.stderr.read().decode()))
        port = match.group(1)
        # The page answers (with the token where the line gives one).
        request = urllib.request.Request("http://127.0.0.1:%s/api/form" % port,
                                         headers={"Host": "localhost:" + port,
                                                  "Authorization": "Bearer readme-example-token"})
        with urllib.request.urlopen(request, timeout=20) as answer:
            if answer.status != 200:
                fail("%s: GET /api/form answered %d" % (line, answer.status))
        for curl in curls:
            run = curl.replace("127.0.0.1:8080", "127.0.0.1:" + port)
            done = subprocess.run(["bash", "-c", run + " --fail --silent --show-error"], cwd=scratch, env=env,
                                  capture_output=True, timeout=30)
            if done.returncode != 0:
                fail("%s (run as: %s) ended with %d: %s" % (curl, run, done.returncode, done.stderr.decode()))
            if expected and expected not in done.stdout.replace(b" ", b""):
                fail("%s did not answer with the new caption: %s" % (curl, done.stdout.decode()))
        status = server.wait(timeout=60)
        if status != 0:
            fail("%s ended with %d:\n%s" % (line, status, server.stderr.read().decode()))
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """The README's broker block, on a port of its own."""

    def __init__(self, scratch, env, desktop):
        self.scratch, self.env, self.desktop = scratch, env, desktop
        self.port = str(free_port())
        self.broker = None
        self.live = []  # (line, process)
        self.api = None  # the serve's address

    def shell(self, shell):
        return shell.replace("1883", self.port)

    def row(self, line, how, shell):
        if how == BROKER:
            self.broker = subprocess.Popen(self.shell(shell).split(), stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            self.wait_for("the broker", lambda: self.client(["mosquitto_pub", "-t", "probe", "-m", "x"]) == 0)
            return
        if how == MQTT_LIVE:
            env = dict(self.env, **self.desktop) if "--display window" in line else self.env
            process = subprocess.Popen(["bash", "-c", self.shell(shell)], cwd=self.scratch, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.live.append((line, process))
            if " serve " in line:
                first = process.stdout.readline().decode().strip()
                if not first.startswith("http://"):
                    fail("%s printed no address first but %r" % (line, first))
                self.api = first
            device = shlex.split(line)[shlex.split(line).index("--mqtt-device") + 1]
            self.wait_for(line + " online", lambda: self.client(
                ["mosquitto_sub", "-C", "1", "-W", "2", "-t", "vantik/%s/status" % device], b"online") == 0)
            return
        done = subprocess.run(["bash", "-c", self.shell(shell) + " -p " + self.port], cwd=self.scratch, env=self.env,
                              capture_output=True, timeout=30)
        if done.returncode != 0:
            fail("%s ended with %d: %s" % (line, done.returncode, done.stderr.decode()))
        if line.startswith("mosquitto_sub") and b"vantik/door/Lumaro1/state" not in done.stdout:
            fail("%s did not show the sign's state: %s" % (line, done.stdout.decode()))

    def client(self, argv, expect=None):
        done = subprocess.run(argv + ["-p", self.port], capture_output=True, timeout=30)
        if expect is not None and expect not in done.stdout:
            return 1
        return done.returncode

    def wait_for(self, what, check):
        for _ in range(100):
            if check():
                return
        fail("timed out waiting for " + what)

    def finish(self):
        try:
            if self.api:
                def caption():
                    with urllib.request.urlopen(self.api + "api/controls/Lumaro1", timeout=10) as answer:
                        return json.loads(answer.read())["properties"]["Caption"]
                for _ in range(100):
                    if caption() == "Sale":
                        break
                    time.sleep(0.1)
                else:
                    fail("the group's caption never reached the served sign: %r" % caption())
            for line, process in self.live:
                status = process.wait(timeout=60)
                if status != 0:
                    fail("%s ended with %d:\n%s" % (line, status, process.stderr.read().decode()))
        finally:
            for _, process in self.live:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            if self.broker:
                self.broker.terminate()
                self.broker.wait()


if __name__ == "__main__":
    main()
