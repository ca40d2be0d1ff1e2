#!/usr/bin/python3
"""`vantik design`'s API, through the program run in a folder of its own.

A new form is designed as a script would: signs are drawn, moved, sized,
renamed by the host's rules, deleted, undone and redone, the About box is
opened and closed, and the form is saved and read back by `vantik info`.
The toolbox picture of Lumaro is the module's bitmap 8000 pixel for pixel.
Bad input gets its status and the host's message and changes nothing: a
refused name, a negative size, a class nobody registered, a save outside
the allowed folders, a form changed on disk since it was opened. Unsaved
changes are kept in the recovery file at SIGTERM and offered again. Run
hides the grid and takes no design change until Stop.

Usage: design_api_test.py VANTIK_EXECUTABLE RESOURCES_FOLDER
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

VANTIK = os.path.abspath(sys.argv[1])
RESOURCES = os.path.abspath(sys.argv[2])


def start(cwd, *args):
    proc = subprocess.Popen([VANTIK, "design", "--port", "0", *args], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    url = proc.stdout.readline().strip()
    assert url.startswith("http://127.0.0.1:"), (url, proc.stderr.read())
    return proc, url


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    out, err = proc.communicate(timeout=30)
    return proc.returncode, err


def call(base, method, path, body=None, raw=False):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base.rstrip("/") + path, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(req, timeout=20) as res:
            payload = res.read()
            return res.status, payload if raw else json.loads(payload)
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


def expect(status, reply, want_status, *said):
    assert status == want_status, (status, want_status, reply)
    for s in said:
        assert s in reply.get("error", ""), (s, reply)


def png_pixels(data):
    """(width, height, [0xRRGGBB]) of a PNG of palette or RGB pixels."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        pos += 12 + length
    w, h, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    raw = zlib.decompress(idat)
    channels = {3: 1, 2: 3}[colour]
    stride = (w * channels * depth + 7) // 8
    bpp = max(1, channels * depth // 8)
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    out = []
    palette = chunks.get(b"PLTE", b"")
    for row in rows:
        for x in range(w):
            if colour == 3:
                bit = x * depth
                v = (row[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                r, g, b = palette[3 * v:3 * v + 3]
            else:
                r, g, b = row[3 * x:3 * x + 3]
            out.append(r << 16 | g << 8 | b)
    return w, h, out


def bmp_pixels(path):
    """(width, height, [0xRRGGBB]) of an uncompressed 4-bit BMP, top row first."""
    data = open(path, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    size, w, h, _, bits = struct.unpack("<IiiHH", data[14:30])
    assert bits == 4
    palette = data[14 + size:offset]
    stride = ((w * 4 + 31) // 32) * 4
    out = []
    for y in range(abs(h)):
        row = data[offset + (abs(h) - 1 - y if h > 0 else y) * stride:][:stride]
        for x in range(w):
            v = row[x // 2] >> (4 if x % 2 == 0 else 0) & 15
            b, g, r = palette[4 * v:4 * v + 3]
            out.append(r << 16 | g << 8 | b)
    return w, abs(h), out


def order_containers_and_arrays(work):
    """Front and back, a control dragged into and out of a container, and a
    control array made from a taken name: each in the saved file, each
    undone."""
    proc, url = start(work)
    try:
        def made(body):
            status, c = call(url, "POST", "/api/controls", body)
            assert status == 201, (status, c)
            return c
        made({"class": "Lumaro", "Left": 240, "Top": 240, "Width": 3000, "Height": 600})
        made({"class": "Lumaro", "Left": 480, "Top": 480, "Width": 3000, "Height": 600})
        made({"class": "Frame", "Left": 120, "Top": 1500, "Width": 3600, "Height": 1500})

        def names():
            return [c["name"] for c in call(url, "GET", "/api/form")[1]["controls"]]

        def saved():
            assert call(url, "POST", "/api/save", {"path": "order.frm", "overwrite": True})[0] == 200
            return open(os.path.join(work, "order.frm"), "rb").read()

        def blocks(text):
            return [line.split()[2] for line in text.decode("cp1252").split("\r\n") if line.strip().startswith("Begin ")]

        # Front and back: the order painted and clicked, and the blocks.
        status, form = call(url, "POST", "/api/controls/Lumaro1/zorder", {"to": "front"})
        assert status == 200 and [c["name"] for c in form["controls"]] == ["Lumaro2", "Frame1", "Lumaro1"], form
        assert blocks(saved()) == ["Form1", "Lumaro2", "Frame1", "Lumaro1"]
        assert call(url, "POST", "/api/controls/Frame1/zorder", {"to": "back"})[0] == 200
        assert names() == ["Frame1", "Lumaro2", "Lumaro1"]
        expect(*call(url, "POST", "/api/controls/Frame1/zorder", {"to": "up"}), 400, "front")
        expect(*call(url, "POST", "/api/controls/Nobody/zorder", {"to": "front"}), 404, "Nobody")
        assert call(url, "POST", "/api/undo")[0] == 200
        assert names() == ["Lumaro2", "Frame1", "Lumaro1"]

        # Into the frame: where it stood, its place now in the frame's
        # units; it moves with the frame and is saved inside its block.
        before = call(url, "GET", "/api/controls/Lumaro2")[1]
        status, inside = call(url, "PATCH", "/api/controls/Lumaro2", {"Container": "Frame1"})
        assert status == 200 and inside["parent"] == "Frame1", inside
        assert inside["rect"] == before["rect"], (inside, before)
        assert (inside["properties"]["Left"], inside["properties"]["Top"]) == (360, 480 - 1500), inside
        status, inside = call(url, "PATCH", "/api/controls/Lumaro2", {"Container": "Frame1", "Left": 240, "Top": 360})
        assert status == 200 and inside["properties"]["Top"] == 360, inside
        frame = call(url, "GET", "/api/controls/Frame1")[1]
        assert inside["rect"]["x"] == frame["client"]["x"] + 16 and inside["rect"]["y"] == frame["client"]["y"] + 24
        assert frame["units"] == {"x": 15, "y": 15, "left": 0, "top": 0}, frame
        assert call(url, "PATCH", "/api/controls/Frame1", {"Left": 360})[0] == 200
        assert call(url, "GET", "/api/controls/Lumaro2")[1]["rect"]["x"] == inside["rect"]["x"] + 16
        text = saved()
        assert blocks(text) == ["Form1", "Frame1", "Lumaro2", "Lumaro1"], text
        assert b"      Begin Lumaro Lumaro2\r\n" in text, text
        for body, said in (({"Container": "Lumaro1"}, "holds no controls"), ({"Container": "Nobody"}, "Nobody"),
                           ({"Container": "Frame1", "Width": -1}, "Width")):
            status, reply = call(url, "PATCH", "/api/controls/Lumaro2", body)
            expect(status, reply, 422, said)
        expect(*call(url, "PATCH", "/api/controls/Frame1", {"Container": "Frame1"}), 422, "itself")
        status, out = call(url, "PATCH", "/api/controls/Lumaro2", {"Container": "Form1"})
        assert status == 200 and out["parent"] is None and out["rect"] == call(url, "GET", "/api/form")[1]["controls"][-1]["rect"]
        for _ in range(4):
            assert call(url, "POST", "/api/undo")[0] == 200
        back = call(url, "GET", "/api/controls/Lumaro2")[1]
        assert back["parent"] is None and back["rect"] == before["rect"], back

        # A taken name: asked; No takes the next free name, Yes makes an
        # array, and an array takes the next element without asking.
        status, reply = call(url, "POST", "/api/controls", {"class": "Lumaro", "Name": "lumaro1"})
        expect(status, reply, 409, "You already have a control named 'Lumaro1'. Do you want to create a control array?")
        assert made({"class": "Lumaro", "Name": "Lumaro1", "array": False})["name"] == "Lumaro3"
        assert made({"class": "Lumaro", "Name": "Lumaro1", "array": True})["name"] == "Lumaro1(1)"
        assert call(url, "GET", "/api/controls/Lumaro1(0)")[1]["properties"]["Index"] == 0
        assert made({"class": "Lumaro", "Name": "Lumaro1"})["name"] == "Lumaro1(2)"
        expect(*call(url, "POST", "/api/controls", {"class": "Lumaro", "Name": "Frame1", "array": True}), 422, "taken")
        expect(*call(url, "POST", "/api/controls", {"class": "Lumaro", "Name": "Lumaro1", "array": "yes"}), 422, "array")
        text = saved()
        assert text.count(b"Begin Lumaro Lumaro1\r\n") == 3 and b"Index           =   2\r\n" in text, text
        info = subprocess.run([VANTIK, "info", "order.frm"], cwd=work, capture_output=True, text=True, timeout=60)
        assert info.returncode == 0 and "Lumaro1(2)" in info.stdout, (info.stdout, info.stderr)
        assert call(url, "POST", "/api/undo")[0] == 200
        assert call(url, "POST", "/api/undo")[0] == 200
        assert "Lumaro1" in names() and "Lumaro1(0)" not in names(), names()

        # A picture box counting in pixels: the sign's place and size there
        # are pixels, where it stood.
        made({"class": "PictureBox", "Left": 120, "Top": 1200, "Width": 3000, "Height": 1500})
        status, box = call(url, "PATCH", "/api/controls/Picture1", {"ScaleMode": 3})
        assert status == 200 and box["units"] == {"x": 1, "y": 1, "left": 0, "top": 0}, box
        sign = made({"class": "Lumaro", "Left": 240, "Top": 1500, "Width": 1500, "Height": 600})
        status, moved = call(url, "PATCH", "/api/controls/" + sign["name"], {"Container": "Picture1"})
        assert status == 200 and moved["rect"] == sign["rect"], (moved, sign)
        p = moved["properties"]
        assert (p["Left"], p["Top"], p["Width"], p["Height"]) == (sign["rect"]["x"] - box["client"]["x"],
                                                                  sign["rect"]["y"] - box["client"]["y"], 100, 40), p
    finally:
        code, err = stop(proc)
    assert code == 0, err


def main():
    top = tempfile.mkdtemp(prefix="vantik_design_api_")
    work = os.path.join(top, "work")
    os.mkdir(work)
    try:
        proc, url = start(work)
        try:
            # The class, its properties in the model's order, typed.
            status, classes = call(url, "GET", "/api/classes")
            lumaro = next(c for c in classes["classes"] if c["name"] == "Lumaro")
            assert [p["name"] for p in lumaro["properties"]] == [
                "Name", "hWnd", "Index", "About", "Enabled", "Height", "Left", "Top", "Visible", "Width", "Flash",
                "Length", "Caption", "LedType"], lumaro
            props = {p["name"]: p for p in lumaro["properties"]}
            assert props["LedType"]["kind"] == "enum" and props["LedType"]["enumMax"] == 3
            assert props["LedType"]["valueTexts"] == ["0 - Mono Small", "1 - Mono", "2 - Small", "3 - Normal"]
            assert props["LedType"]["default"] == 1 and props["LedType"]["saved"]
            assert props["About"]["kind"] == "popup" and props["About"]["valueTexts"] == ["Click on ... for About Box"]
            assert not props["About"]["saved"]
            assert props["Flash"]["kind"] == "boolean" and props["Length"]["kind"] == "integer"

            # The toolbox pictures are the module's bitmaps.
            for state, number in (("up", 8000), ("down", 8001), ("mono", 8003)):
                status, png = call(url, "GET", "/api/toolbox/Lumaro.png?state=" + state, raw=True)
                assert status == 200
                assert png_pixels(png) == bmp_pixels(os.path.join(RESOURCES, "toolbox%d.bmp" % number)), state
            expect(*call(url, "GET", "/api/toolbox/Gauge.png"), 404, "Gauge")
            expect(*call(url, "GET", "/api/toolbox/Lumaro.png?state=sideways"), 400, "state")

            # Drawn, named by the class and the next free number.
            status, a = call(url, "POST", "/api/controls", {"class": "Lumaro", "container": "Form1", "Left": 240,
                                                           "Top": 240, "Width": 4200, "Height": 840})
            assert status == 201 and a["name"] == "Lumaro1", a
            assert a["properties"]["Length"] == 30  # the control wrote it back at creation
            assert a["rect"]["width"] == 280 and a["rect"]["height"] == 56, a
            status, b = call(url, "POST", "/api/controls", {"class": "lumaro"})
            assert status == 201 and b["name"] == "Lumaro2", b
            assert (b["properties"]["Left"], b["properties"]["Width"]) == (120, 3615)

            # Moved, sized, renamed.
            status, moved = call(url, "PATCH", "/api/controls/Lumaro1", {"Left": 480, "Top": 360})
            assert status == 200 and moved["properties"]["Left"] == 480
            status, sized = call(url, "PATCH", "/api/controls/Lumaro1", {"Width": 3000, "Height": 600, "LedType": 3})
            assert status == 200 and sized["properties"]["Width"] == 3000
            status, renamed = call(url, "PATCH", "/api/controls/lumaro1", {"Name": "Sign", "Caption": "Hello"})
            assert status == 200 and renamed["name"] == "Sign", renamed
            expect(*call(url, "GET", "/api/controls/Lumaro1"), 404)

            # Bad input changes nothing.
            for name, said in (("2nd", "is no value of Name"), ("my sign", "is no value of Name"),
                               ("Lumaro2", "taken"), ("a" * 41, "at most 40")):
                status, reply = call(url, "PATCH", "/api/controls/Sign", {"Name": name, "Caption": "changed"})
                expect(status, reply, 422, said)
                assert reply["property"] == "Name", reply
            status, reply = call(url, "PATCH", "/api/controls/Sign", {"Width": -15})
            expect(status, reply, 422, "-15", "Width")
            status, reply = call(url, "POST", "/api/controls", {"class": "Lumaro", "Width": -30})
            expect(status, reply, 422, "-30", "Width")
            assert reply["property"] == "Width"
            status, reply = call(url, "POST", "/api/controls", {"class": "Gauge"})
            expect(status, reply, 422, "Gauge", "Lumaro")
            assert reply["property"] == "class"
            # A name another class has is taken; one a sign has asks first.
            expect(*call(url, "POST", "/api/controls", {"class": "Label", "Name": "sign"}), 422, "taken")
            status, reply = call(url, "POST", "/api/controls", {"class": "Lumaro", "Name": "sign"})
            expect(status, reply, 409, "You already have a control named 'Sign'. Do you want to create a control array?")
            assert reply["askArray"], reply
            expect(*call(url, "POST", "/api/controls", {"Left": 0}), 400)
            status, form = call(url, "GET", "/api/form")
            assert [c["name"] for c in form["controls"]] == ["Sign", "Lumaro2"]
            assert form["controls"][0]["properties"]["Caption"] == "Hello"

            # The host's own classes are in the toolbox, with their kinds; a
            # control drawn inside a container is saved inside its block.
            names = [c["name"] for c in classes["classes"]]
            assert "CommandButton" in names and "Frame" in names and names[-1] == "Lumaro", names
            frame_class = next(c for c in classes["classes"] if c["name"] == "Frame")
            assert frame_class["container"] and not lumaro["container"]
            assert {p["name"]: p["kind"] for p in frame_class["properties"]}["BackColor"] == "colour"
            status, frame = call(url, "POST", "/api/controls", {"class": "Frame", "Left": 120, "Top": 1500,
                                                               "Width": 3000, "Height": 1200})
            assert status == 201 and frame["name"] == "Frame1", frame
            status, button = call(url, "POST", "/api/controls", {"class": "CommandButton", "container": "Frame1",
                                                                "Left": 240, "Top": 360, "Width": 1200, "Height": 495})
            assert status == 201 and button["container"] == "Frame1", button
            expect(*call(url, "POST", "/api/controls", {"class": "Label", "container": "Nobody"}), 422, "Nobody")
            status, reply = call(url, "PATCH", "/api/controls/Frame1", {"BackColor": "&H00FF0000&"})
            assert status == 200 and reply["properties"]["BackColor"] == "&H00FF0000&", reply
            expect(*call(url, "PATCH", "/api/controls/Frame1", {"BackColor": "blue"}), 422, "blue")
            assert call(url, "DELETE", "/api/controls/Frame1")[0] == 200
            expect(*call(url, "GET", "/api/controls/Command1"), 404)

            # Deleted, undone, redone.
            assert call(url, "DELETE", "/api/controls/Lumaro2")[0] == 200
            expect(*call(url, "GET", "/api/controls/Lumaro2"), 404)
            status, form = call(url, "POST", "/api/undo")
            assert status == 200 and [c["name"] for c in form["controls"]] == ["Sign", "Lumaro2"]
            status, form = call(url, "POST", "/api/redo")
            assert [c["name"] for c in form["controls"]] == ["Sign"]
            expect(*call(url, "POST", "/api/redo"), 409, "nothing to redo")
            assert form["modified"] and form["title"].endswith("*")

            # The About box: open, every change refused, closed by Enter.
            assert call(url, "POST", "/api/controls/Sign/about")[1] == {"aboutOpen": True}
            deadline = time.monotonic() + 10
            while not call(url, "GET", "/api/form")[1]["aboutOpen"]:
                assert time.monotonic() < deadline, "the About box did not open"
                time.sleep(0.05)
            expect(*call(url, "PATCH", "/api/controls/Sign", {"Flash": True}), 409, "About box is open")
            expect(*call(url, "POST", "/api/undo"), 409, "About box is open")
            assert call(url, "POST", "/api/keys", {"key": "Enter"})[0] == 200
            while call(url, "GET", "/api/form")[1]["aboutOpen"]:
                assert time.monotonic() < deadline, "Enter did not close the About box"
                time.sleep(0.05)
            expect(*call(url, "POST", "/api/click", {"x": 10, "y": 10}), 409, "no box is open")
            expect(*call(url, "POST", "/api/run", {"go": 1}), 400)

            # Run: the grid goes, design changes wait, clicks reach the form;
            # Stop returns to design with the form as it was.
            def dot():
                status, png = call(url, "GET", "/api/frame.png?capture=screen", raw=True)
                w, h, pixels = png_pixels(png)
                client = call(url, "GET", "/api/form")[1]["client"]
                return pixels[(client["y"] + 192) * w + client["x"] + 288]
            assert dot() == 0x000000, "no grid dot at design time"
            before = call(url, "GET", "/api/form")[1]
            status, form = call(url, "POST", "/api/run", {"run": True})
            assert status == 200 and form["running"], form
            assert dot() != 0x000000, "the grid is shown while the form runs"
            expect(*call(url, "PATCH", "/api/controls/Sign", {"Flash": True}), 409, "running")
            assert call(url, "POST", "/api/click", {"x": 60, "y": 60})[0] == 200
            status, form = call(url, "POST", "/api/run", {"run": False})
            assert status == 200 and not form["running"] and form["controls"] == before["controls"], form
            assert dot() == 0x000000

            # Saving: a new form asks for its file, which must be in an
            # allowed folder.
            expect(*call(url, "POST", "/api/save", {}), 409, "no file yet")
            elsewhere = os.path.join(top, "elsewhere.frm")
            status, reply = call(url, "POST", "/api/save", {"path": elsewhere})
            expect(status, reply, 422, "outside the folder", "--allow-save-anywhere")
            assert not os.path.exists(elsewhere)
            status, reply = call(url, "POST", "/api/save", {"path": "sign.frm"})
            assert status == 200, reply
            saved = open(os.path.join(work, "sign.frm"), "rb").read()
            assert b"Begin Lumaro Sign\r\n" in saved and b"LedType         =   3  'Normal\r\n" in saved, saved
            assert b"About" not in saved
            assert not call(url, "GET", "/api/form")[1]["modified"]

            # Someone else changes the file: asked before it is written over.
            with open(os.path.join(work, "sign.frm"), "ab") as f:
                f.write(b"' theirs\r\n")
            assert call(url, "PATCH", "/api/controls/Sign", {"Flash": True})[0] == 200
            status, reply = call(url, "POST", "/api/save", {})
            expect(status, reply, 409, "changed by someone else")
            assert reply["changedOnDisk"]
            assert open(os.path.join(work, "sign.frm"), "rb").read() == saved + b"' theirs\r\n"
            assert call(url, "POST", "/api/save", {"overwrite": True})[0] == 200
        finally:
            code, err = stop(proc)
        assert code == 0 and "unsaved" not in err, (code, err)

        info = subprocess.run([VANTIK, "info", "sign.frm"], cwd=work, capture_output=True, text=True, timeout=60)
        assert info.returncode == 0, info.stderr
        assert "Sign " in info.stdout and 'Caption "Hello", Length 30, LedType 3, Flash True' in info.stdout, info.stdout
        assert "Left 480, Top 360, Width 3000, Height 600" in info.stdout, info.stdout

        # Unsaved changes at SIGTERM go to the recovery file, never over the
        # form, and are offered the next time.
        before = open(os.path.join(work, "sign.frm"), "rb").read()
        proc, url = start(work, "sign.frm")
        assert call(url, "PATCH", "/api/controls/Sign", {"Caption": "Unsaved"})[0] == 200
        code, err = stop(proc)
        recovery = os.path.join(work, ".sign.frm.vantik-recover")
        assert code == 0 and "unsaved changes" in err and os.path.exists(recovery), (code, err)
        assert open(os.path.join(work, "sign.frm"), "rb").read() == before
        proc, url = start(work, "sign.frm")
        try:
            form = call(url, "GET", "/api/form")[1]
            assert form["recoveryOffered"] and form["controls"][0]["properties"]["Caption"] == "Hello"
            status, form = call(url, "POST", "/api/recover", {"use": True})
            assert status == 200 and form["controls"][0]["properties"]["Caption"] == "Unsaved" and form["modified"]
            assert call(url, "POST", "/api/save", {})[0] == 200
            assert not os.path.exists(recovery)
        finally:
            code, err = stop(proc)
        assert code == 0, err
        order_containers_and_arrays(work)
        print("ok")
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
