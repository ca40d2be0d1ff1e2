#!/usr/bin/python3
"""Every example command line of the README runs, as a reader would type it.

The table below holds each line of the README's shell examples that runs
vantik (or curl against it), and how the test runs it: the README's command
as it stands, with only options added that end it in a moment (a live run
gets --for 1s, a server --port 0 and --for; a long --for shortened), or a
pipe's source replaced by lines given at once. A README example line that is not in the table, or a
row the README no longer has, fails the test, so an example cannot rot
unseen. The lines run in README order in a scratch folder holding a copy
of examples/, with HOME there too; a line that writes a file (-o) must have
written it.

Usage: readme_examples_test.py VANTIK_EXECUTABLE SOURCE_DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import urllib.request

# How a row is run: "plain" with no terminal; "tty" under script(1), which
# gives it a terminal of its own; "window" on SDL's offscreen driver;
# "serve" in the background until it prints its address, then it ends by
# its --for; the "curl" rows run against the first server, on its port.
PLAIN, TTY, WINDOW, SERVE, CURL = "plain", "tty", "window", "serve", "curl"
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
        if runs_vantik or words[:1] == ["curl"]:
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
    curls = [row[0] for row in ROWS if row[1] == CURL]
    for line, how, added, feed in ROWS:
        if how == CURL:
            continue
        shell = command_of(line, added, feed)
        if how == SERVE:
            serve(scratch, env, line, shell, curls)
            curls = []
        else:
            run_env = dict(env)
            if how == WINDOW:
                run_env["SDL_VIDEODRIVER"] = "offscreen"
            argv = ["script", "-qec", shell, "/dev/null"] if how == TTY else ["bash", "-c", shell]
            done = subprocess.run(argv, cwd=scratch, env=run_env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                fail("%s (run as: %s) ended with %d:\n%s" %
                     (line, shell, done.returncode, (done.stderr or done.stdout)[-2000:].decode(errors="replace")))
            check_output(scratch, line)


def serve(scratch, env, line, shell, curls):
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
            if b'"Caption":"Deploying"' not in done.stdout.replace(b" ", b""):
                fail("%s did not answer with the new caption: %s" % (curl, done.stdout.decode()))
        status = server.wait(timeout=60)
        if status != 0:
            fail("%s ended with %d:\n%s" % (line, status, server.stderr.read().decode()))
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
