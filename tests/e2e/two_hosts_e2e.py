#!/usr/bin/env python3
"""End to end between test hosts: two copies of the real application (tavrin_e2e_peer) on hosts alpha and beta, each
with its own X display, avahi-daemon, home and temporary directory, plus a third host gamma that only publishes a
DNS-SD service. Drives both through their screens and checks what each shows.

Runs inside ./scripts/isolated.sh (ctest is started there): the hosts are network namespaces joined by a bridge with
addresses in 198.51.100.0/24, so nothing reaches a real network."""

import argparse
import contextlib
import hashlib
import os
import queue
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
import json

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
VIRTUAL_HOSTS = os.path.join(ROOT, "scripts", "lib", "virtual_hosts.sh")
ALPHA, BETA, GAMMA = ("alpha", "198.51.100.11"), ("beta", "198.51.100.12"), ("gamma", "198.51.100.13")
# What the peers' Linux device information reports as the model when the firmware has no DMI table.
NO_MODEL = "Неизвестное устройство"
# How the screens draw a peer whose beacons carry NO_MODEL.
NO_MODEL_SHOWN = "Unknown device"
BEACON_PORT = 12345
LISTED_WITHIN_S = 3.0
MiB = 1024 * 1024


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what):
    """Calls probe() until it returns something true; fails naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} within {timeout:g} s")
        time.sleep(0.1)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(MiB), b""):
            digest.update(block)
    return digest.hexdigest()


def model_name():
    """The model the peers announce: the first non-blank DMI entry, as LinuxDeviceInformation reads it."""
    for entry in ("product_name", "product_family", "board_name"):
        try:
            with open(f"/sys/class/dmi/id/{entry}", encoding="utf-8") as file:
                value = file.read().strip()
        except OSError:
            continue
        if value:
            return value
    return NO_MODEL


def write_png(path, width=64, height=40):
    rows = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 6 % 256, 160)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_random(path, size):
    with open(path, "wb") as file:
        left = size
        while left:
            block = os.urandom(min(left, 4 * MiB))
            file.write(block)
            left -= len(block)


# Mounts an empty /tmp in a host, then binds back the given paths that lay under the old one.
PRIVATE_TMP = r"""
mkdir -p /run/outer-tmp
mount --bind /tmp /run/outer-tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
for path in "$@"; do
    case "$path" in
        /tmp/*) mkdir -p "$path" && mount --bind "/run/outer-tmp/${path#/tmp/}" "$path" ;;
    esac
done
"""


def run_vhost_function(*arguments):
    return subprocess.run(["bash", "-c", 'source "$0"; "$@"', VIRTUAL_HOSTS, *arguments], check=True,
                          capture_output=True, text=True).stdout


class Host:
    """One test host: its own network, mount and UTS namespaces, avahi-daemon, X display, home and TMPDIR."""

    def __init__(self, name, address, work, keep_visible):
        self.name, self.address = name, address
        self.dir = os.path.join(work, name)
        logs = os.path.join(work, "logs")
        self.holder = run_vhost_function("vhost_start", name, address, logs).strip()
        with open(os.path.join(logs, f"{name}.avahi"), encoding="utf-8") as file:
            self.avahi = file.read().strip()
        # A private /tmp for the host's X server: its lock file and socket cannot clash with any other X server's.
        # The source and build trees may themselves lie under /tmp (a CI clone, say): those stay visible.
        subprocess.run(self.command("bash", "-c", PRIVATE_TMP, "private-tmp", *keep_visible), check=True)
        self.home = os.path.join(self.dir, "home")
        self.tmp = os.path.join(self.dir, "tmp")
        self.downloads = os.path.join(self.home, "Downloads")
        self.outbox = os.path.join(self.dir, "outbox")
        for folder in (self.home, self.tmp, self.downloads, self.outbox, os.path.join(self.dir, "runtime")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.display = None
        self._xvfb = None

    @property
    def app_temp(self):
        """Where received files land: the running application's own directory inside its private temporary directory.
        A host runs one application, and each start clears the directories of the runs that ended."""
        private = os.path.join(self.tmp, f"tavrin-{os.geteuid()}")
        runs = [entry.path for entry in os.scandir(private) if entry.name.startswith("run-") and entry.is_dir()]
        check(len(runs) == 1, f"{self.name}: expected one run directory in {private}, found {runs}")
        return runs[0]

    def command(self, *arguments):
        return ["nsenter", "-t", self.holder, "-n", "-m", "-u", f"--wd={ROOT}", *arguments]

    @contextlib.contextmanager
    def sending_at_most(self, rate):
        """Holds what this host sends to `rate` (in tc's units: "80mbit" is a good Wi-Fi) until the block ends."""
        subprocess.run(self.command("tc", "qdisc", "add", "dev", "eth0", "root", "tbf", "rate", rate, "burst", "32kbit",
                                    "latency", "400ms"), check=True)
        try:
            yield
        finally:
            subprocess.run(self.command("tc", "qdisc", "del", "dev", "eth0", "root"), check=True)

    def start_display(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.dir, "xvfb.log"), "wb") as log:
            self._xvfb = subprocess.Popen(
                self.command("Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x900x24", "-nolisten", "tcp"),
                pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = pipe.readline().strip()
        check(self.display, f"{self.name}: Xvfb did not start (see {self.dir}/xvfb.log)")

    def environment(self):
        env = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR", "SESSION_MANAGER"):
            env.pop(key, None)
        env.update(HOME=self.home, TMPDIR=self.tmp, XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"),
                   DISPLAY=f":{self.display}", QT_QPA_PLATFORM="xcb", QT_QUICK_CONTROLS_STYLE="Material",
                   LC_ALL="C.UTF-8")
        return env

    def processes(self):
        """Every process inside this host's network namespace, its holder included."""
        theirs = os.readlink(f"/proc/{self.holder}/ns/net")
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/ns/net") == theirs:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def stop(self):
        for pid in self.processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self._xvfb:
            self._xvfb.wait()


class Peer:
    """One tavrin_e2e_peer, spoken to one command line at a time; `arguments` are files waiting to be sent."""

    def __init__(self, host, binary, label, arguments=()):
        self.host, self.label = host, label
        self.log = os.path.join(host.dir, f"{label}.log")
        self.started = time.monotonic()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(host.command(binary, *arguments), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=log, env=host.environment())
        self._answers = queue.Queue()
        threading.Thread(target=self._read_answers, daemon=True).start()

    def _read_answers(self):
        for line in self.process.stdout:
            self._answers.put(json.loads(line))
        self._answers.put(None)

    def ask(self, line, timeout=60):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            raise Failure(f"{self.label} has ended before «{line[:60]}» (log: {self.log})")
        try:
            answer = self._answers.get(timeout=timeout)
        except queue.Empty:
            raise Failure(f"{self.label} did not answer «{line[:60]}» within {timeout} s (log: {self.log})")
        if answer is None:
            raise Failure(f"{self.label} ended while doing «{line[:60]}» (log: {self.log})")
        return answer

    def do(self, line, timeout=60):
        if line.startswith("click "):
            self.settle()
        answer = self.ask(line, timeout)
        if not answer["ok"]:
            shown = f"; it shows {answer['texts']}" if "texts" in answer else ""
            raise Failure(f"{self.label}: «{line[:80]}» failed: {answer['error']}{shown}")
        return answer

    def settle(self):
        # A page still sliding in takes no clicks: on a fast machine a refusal can arrive while it does.
        wait_until(lambda: self.get("stack", "busy") is False, 5, f"{self.label}'s page did not settle")

    def wait_text(self, text, timeout_s):
        return self.do(f"wait-text {text} {int(timeout_s * 1000)}", timeout=timeout_s + 30)

    def wait_gone(self, text, timeout_s):
        return self.do(f"wait-gone {text} {int(timeout_s * 1000)}", timeout=timeout_s + 30)

    def texts(self):
        return self.do("texts")["texts"]

    def get(self, path, prop):
        return self.do(f"get {path} {prop}")["value"]

    def rows(self, path, role):
        return self.do(f"rows {path} {role}")["rows"]

    def kill(self):
        self.process.kill()
        self.process.wait()

    def quit(self):
        if self.process.poll() is None:
            try:
                self.ask("quit", timeout=10)
                self.process.wait(timeout=10)
            except (Failure, subprocess.TimeoutExpired):
                self.kill()


class EndToEnd:
    def __init__(self, peer_binary, build_tree, output):
        self.binary = peer_binary
        self.build_tree = build_tree
        self.output = output
        self.screenshots = os.path.join(output, "screenshots")
        self.work = os.path.join(output, "run")
        self.hosts = {}
        self.peers = {}
        self.model = model_name()
        self.publisher = None

    # --- set-up and tear-down -------------------------------------------------------------------------------------

    def set_up(self):
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(self.screenshots, ignore_errors=True)
        os.makedirs(self.screenshots)
        os.makedirs(self.work)
        check(os.geteuid() == 0, "run me inside ./scripts/isolated.sh (it makes the test hosts as root)")
        run_vhost_function("vhost_segment_up")
        for name, address in (ALPHA, BETA, GAMMA):
            self.hosts[name] = Host(name, address, self.work, [ROOT, self.build_tree, self.output])
        for name in ("alpha", "beta"):
            self.hosts[name].start_display()

    def tear_down(self):
        for peer in self.peers.values():
            peer.quit()
        if self.publisher and self.publisher.poll() is None:
            self.publisher.kill()
            self.publisher.wait()
        for host in self.hosts.values():
            host.stop()
        subprocess.run(["ip", "link", "del", "tavrin-br"], stderr=subprocess.DEVNULL)
        for host in self.hosts.values():
            # Received and sent payloads are big; logs and screenshots stay.
            for folder in (host.tmp, host.outbox, host.downloads):
                shutil.rmtree(folder, ignore_errors=True)

    def start_peer(self, name):
        peer = Peer(self.hosts[name], self.binary, name)
        self.peers[name] = peer
        return peer

    def screenshot(self, step):
        for name, peer in self.peers.items():
            if peer.process.poll() is None:
                peer.do(f"screenshot {os.path.join(self.screenshots, f'{step}-{name}.png')}")

    # --- helpers over the screens ---------------------------------------------------------------------------------

    def listed_address(self, peer, address):
        """The subtitle («host · address:port») of the row for `address` in peer's list of heard peers, if one is
        shown."""
        answer = peer.ask("rows deviceList subtitle")
        # An empty list is hidden behind the text that explains it.
        rows = answer["rows"] if answer["ok"] else []
        return next((text for text in rows if f" · {address}:" in text), None)

    def send_text(self, peer, text, use_return):
        # Long texts are pasted: typing 10 KiB key by key re-lays the field out 10,000 times.
        peer.do(f"{'paste' if len(text) > 200 else 'type'} messageField {text}")
        peer.do("key Return" if use_return else "click sendButton")
        check(peer.get("messageField", "text") == "", f"{peer.label}: the message field is not empty after sending")

    def open_tab(self, peer, tab):
        """Selects the chat or files tab and waits until its page has slid fully into view."""
        peer.do(f"click {tab}TabButton")
        page = {"chat": "chatList", "files": "fileList"}[tab]
        width = peer.do("rect pages")["rect"][2]
        wait_until(lambda: (lambda answer: answer["ok"] and answer["rect"][2] == width)(peer.ask(f"rect {page}")),
                   5, f"{peer.label}'s {tab} tab did not come into view")

    def file_rows(self, peer, count, timeout):
        """Waits until peer's files tab shows at least `count` rows; returns the name of each row shown."""
        def rows():
            names = peer.rows("fileList", "name")
            if len(names) < count:
                return None
            # A new row's delegate is made at the list's next layout, a moment after the model grew.
            shown = [peer.ask(f"get fileList/fileRow_{index}/name text")["ok"] for index in range(len(names))]
            return names if all(shown) else None
        return wait_until(rows, timeout, f"{peer.label} did not show {count} files")

    def last_row_named(self, peer, name):
        """The index of the newest row of peer's files tab that is named `name`."""
        names = wait_until(lambda: (lambda shown: shown if name in shown else None)(peer.rows("fileList", "name")), 10,
                           f"{peer.label} did not list {name}")
        return len(names) - 1 - names[::-1].index(name)

    def moving_part_way(self, peer, row):
        return peer.rows("fileList", "isMoving")[row] and 0 < peer.rows("fileList", "progress")[row] < 1

    # --- the steps ------------------------------------------------------------------------------------------------

    def step1_each_lists_the_other(self):
        alpha, beta = self.start_peer("alpha"), self.start_peer("beta")
        for peer, other in ((alpha, BETA), (beta, ALPHA)):
            left = LISTED_WITHIN_S - (time.monotonic() - max(alpha.started, beta.started))
            peer.wait_text(other[1] + ":", max(left, 0.05))
        shown_name = NO_MODEL_SHOWN if self.model == NO_MODEL else self.model
        for peer, own, other in ((alpha, ALPHA, BETA), (beta, BETA, ALPHA)):
            texts = peer.texts()
            check(shown_name in texts, f"{peer.label} does not show the model «{shown_name}»: {texts}")
            check(f"{other[0]} · {other[1]}:" in " ".join(texts),
                  f"{peer.label} does not show {other[0]}'s host name and address: {texts}")
            check(self.listed_address(peer, own[1]) is None, f"{peer.label} lists itself: {texts}")
            # Its own beacons come back to it: the record is there, only the screen hides it.
            devices = wait_until(lambda: (lambda found: found if any(d["ip"] == own[1] for d in found) else None)(
                peer.do("devices")["devices"]), 3, f"{peer.label} did not hear its own beacon")
            record = next((d for d in devices if d["ip"] == other[1]), None)
            check(record and record["roomCode"] == other[0] and record["name"] == self.model,
                  f"{peer.label}'s record of {other[0]} has not room {other[0]} and name {self.model}: {devices}")

    def asked(self, peer, asker):
        """Waits until peer asks whether `asker` (its host name and address) may connect; checks that nothing of the
        link is shown before an answer."""
        peer.wait_text("wants to connect", 10)
        question = peer.get("consentQuestion", "text")
        check(f"({asker[0]}, {asker[1]})" in question, f"{peer.label} asks «{question}» about {asker[0]}")
        check(not any(text.startswith("Chat with ") for text in peer.texts()),
              f"{peer.label} opened the transfer screen before it was accepted")

    def tap_peer(self, from_peer, to_address):
        subtitle = wait_until(lambda: self.listed_address(from_peer, to_address), 10,
                              f"{from_peer.label} did not list {to_address}")
        # The row is in the model a moment before the list has drawn it.
        from_peer.settle()
        wait_until(lambda: from_peer.ask(f"click {subtitle}")["ok"], 5, f"{from_peer.label} did not show {subtitle}")
        return subtitle

    def connect(self, from_peer, to_peer, to_address):
        """Taps to_peer's row in from_peer; to_peer accepts; both must open their transfer screen titled after the
        other."""
        subtitle = self.tap_peer(from_peer, to_address)
        self.accept_and_chat(from_peer, to_peer)
        return subtitle

    def accept_and_chat(self, from_peer, to_peer, from_peer_calls_it=None):
        """to_peer accepts from_peer's link; both open the transfer screen, each titled with the other's name (or, in
        from_peer, with `from_peer_calls_it`)."""
        self.asked(to_peer, ALPHA if from_peer is self.peers["alpha"] else BETA)
        to_peer.do("click acceptButton")
        for peer, other_name in ((from_peer, from_peer_calls_it or self.model), (to_peer, self.model)):
            peer.wait_text("Chat with ", 10)
            # Clicks land where a user's would only once the page has stopped sliding in.
            wait_until(lambda: peer.get("stack", "busy") is False, 5, f"{peer.label}'s page did not settle")
            title = peer.get("transferScreen/title", "text")
            check(title == "Chat with " + other_name, f"{peer.label}'s transfer screen is titled «{title}»")

    def step2_connect(self):
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        # Declined: beta never shows the link, and alpha's screen says beta turned it away; alpha goes back itself.
        self.tap_peer(alpha, BETA[1])
        self.asked(beta, ALPHA)
        self.screenshot("step2-asked")
        beta.do("click declineButton")
        beta.wait_gone("wants to connect", 5)
        alpha.wait_text("does not take links from this device", 10)
        alpha.do("click backButton")
        alpha.wait_gone("Chat with ", 10)
        wait_until(lambda: alpha.get("stack", "busy") is False, 5, "alpha's page did not settle")
        check(not any(text.startswith("Chat with ") for text in beta.texts()), "beta opened a declined link")
        self.beta_subtitle = self.connect(alpha, beta, BETA[1])
        self.screenshot("step2")

    def step3_texts(self):
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        rng = random.Random(8)
        long_text = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789 .,;:!?") for _ in range(10 * 1024))
        long_text = "L" + long_text[1:-1] + "L"
        messages = [(alpha, "Hello from alpha"), (beta, "Привет, альфа! Как дела?"),
                    (alpha, "Эмодзи: 🎉👍🏽 и флаг 🇺🇦, всё вместе"), (beta, long_text), (alpha, "last one, ASCII")]
        for index, (sender, text) in enumerate(messages):
            self.send_text(sender, text, use_return=index % 2 == 0)
            receiver = beta if sender is alpha else alpha
            wait_until(lambda: len(receiver.rows("chatList", "text")) > index, 10,
                       f"message {index + 1} did not reach {receiver.label}")
        expected = [text for _, text in messages]
        self.texts_sent = expected
        for peer in (alpha, beta):
            transcript = peer.rows("chatList", "text")
            check(transcript == expected, f"{peer.label}'s transcript differs: {[t[:40] for t in transcript]}")

    def make_outbox(self, host, suffix):
        paths = [os.path.join(host.outbox, f"empty-{suffix}.bin"), os.path.join(host.outbox, f"picture-{suffix}.png"),
                 os.path.join(host.outbox, f"random-{suffix}.bin")]
        open(paths[0], "wb").close()
        write_png(paths[1])
        write_random(paths[2], 50 * MiB)
        return paths

    def send_files(self, sender, receiver, paths, first_row):
        sender.do("answer-pick " + " ".join(paths))
        sender.do("click attachButton")
        names = self.file_rows(receiver, first_row + len(paths), 60)[first_row:]
        for name, path in zip(names, paths):
            check(name == os.path.basename(path), f"{receiver.label} lists {name} where {path} was sent")

    def wait_row_subtitle(self, peer, row, subtitle, timeout=10):
        """Waits until row `row` of peer's files tab says `subtitle`: a row shows from the file's start, so it reads
        as moving first."""
        wait_until(lambda: peer.rows("fileList", "subtitle")[row] == subtitle, timeout,
                   f"{peer.label}'s file row {row} does not read «{subtitle}»")

    def check_received(self, receiver, first_row, paths, subtitle):
        for index, path in enumerate(paths):
            self.wait_row_subtitle(receiver, first_row + index, subtitle, 60)
            copy = os.path.join(receiver.host.app_temp, os.path.basename(path))
            wait_until(lambda: os.path.exists(copy), 10, f"{copy} did not appear")
            check(sha256(copy) == sha256(path), f"{copy} differs from the {path} that was sent")

    def check_pictures(self, peer, first_row, other_icon):
        """The picture's row shows its thumbnail, loaded from the file; the other two rows `other_icon`."""
        picture = f"fileList/fileRow_{first_row + 1}/thumbnail"
        wait_until(lambda: peer.get(picture, "status") == 1, 10, f"{peer.label} did not load the picture's thumbnail")
        for row in (first_row, first_row + 2):
            icon = peer.get(f"fileList/fileRow_{row}/fileIcon", "name")
            check(icon == other_icon, f"{peer.label}: row {row} shows the icon «{icon}», expected «{other_icon}»")

    def step4_files(self):
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        for peer in (alpha, beta):
            self.open_tab(peer, "files")
        from_alpha = self.make_outbox(alpha.host, "a")
        self.send_files(alpha, beta, from_alpha, 0)
        self.check_received(beta, 0, from_alpha, "not saved")
        self.check_pictures(beta, 0, "document")
        for row in range(3):
            self.wait_row_subtitle(alpha, row, "sent")
        self.check_pictures(alpha, 0, "upload")

        from_beta = self.make_outbox(beta.host, "b")
        self.send_files(beta, alpha, from_beta, 3)
        self.check_received(alpha, 3, from_beta, "not saved")
        self.check_pictures(alpha, 3, "document")
        chosen = os.path.join(alpha.host.home, "chosen.png")
        alpha.do(f"answer-save {chosen}")
        alpha.do("click fileList/fileRow_4/saveButton")
        wait_until(lambda: alpha.get("fileList/fileRow_4/subtitle", "text") == "received", 10,
                   "alpha's row of the picture it saved does not show «received»")
        check(sha256(chosen) == sha256(from_beta[1]), f"{chosen}, saved through the save dialog, differs")

        beta.do("click autoSaveSwitch")
        wait_until(lambda: beta.get("autoSaveSwitch", "checked") is True, 5, "beta's auto-save switch does not turn on")
        report = os.path.join(alpha.host.outbox, "report-a.bin")
        write_random(report, 3 * MiB)
        self.send_files(alpha, beta, [report], 6)
        saved = os.path.join(beta.host.downloads, "report-a.bin")
        wait_until(lambda: beta.get("fileList/fileRow_6/subtitle", "text") == "received", 10,
                   "beta's auto-saved row does not show «received»")
        check(os.path.exists(saved) and sha256(saved) == sha256(report), f"{saved} is missing or differs")
        check(sha256(os.path.join(beta.host.app_temp, "report-a.bin")) == sha256(report),
              "the auto-saved file's temporary copy differs")
        self.screenshot("step4")

    def step5_back_and_again(self):
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        files, transcripts = {}, {}
        for peer in (alpha, beta):
            self.open_tab(peer, "files")
            files[peer.label] = peer.rows("fileList", "name")
            self.open_tab(peer, "chat")
            transcripts[peer.label] = peer.rows("chatList", "text")
        alpha.do("click backButton")
        alpha.wait_gone("Chat with ", 10)
        alpha.wait_text("Tavrin", 5)
        # The end that stayed says so in place, keeps the conversation and sends no more; leaving is its user's choice.
        beta.wait_text(f"{self.model} left", 10)
        check(beta.rows("chatList", "text") == transcripts["beta"], "beta's transcript changed when alpha left")
        check(beta.get("sendButton", "enabled") is False, "beta's send button still works after alpha left")
        self.screenshot("step5")
        beta.do("click backButton")
        beta.wait_gone("Chat with ", 10)
        self.connect(alpha, beta, BETA[1])
        # The same peer again: the conversation is back, lines and files.
        for peer in (alpha, beta):
            check(peer.rows("chatList", "text") == transcripts[peer.label], f"{peer.label}'s earlier chat is not back")
            self.open_tab(peer, "files")
            check(peer.rows("fileList", "name") == files[peer.label], f"{peer.label}'s earlier files are not back")
            check(peer.get("autoSaveSwitch", "checked") is (peer is beta),
                  f"{peer.label} does not keep its auto-save setting")
        alpha.do("click backButton")
        alpha.wait_gone("Chat with ", 10)
        beta.wait_text(f"{self.model} left", 10)
        beta.do("click backButton")
        beta.wait_gone("Chat with ", 10)

    def step5b_typed_address(self):
        """With beta's beacons dropped at alpha, alpha no longer lists beta and reaches it by its typed address."""
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        drop_beacons = (f"add table inet tavrin_test\n"
                        f"add chain inet tavrin_test input {{ type filter hook input priority 0; }}\n"
                        f"add rule inet tavrin_test input udp dport {BEACON_PORT} drop\n")
        subprocess.run(alpha.host.command("nft", "-f", "-"), input=drop_beacons, text=True, check=True)
        try:
            # Heard last before the drop, beta is forgotten after two purges at most.
            wait_until(lambda: self.listed_address(alpha, BETA[1]) is None, 20,
                       "alpha still lists beta with beta's beacons dropped")
            own = beta.get("ownAddress", "text")
            check(own.startswith(f"This computer: {BETA[1]}:"), f"beta shows its address as «{own}»")
            self.beta_own_address = own
            alpha.do(f"type addressField {own.split(': ', 1)[1]}")
            alpha.do("click connectButton")
            # A peer reached by its typed address is named by it.
            self.accept_and_chat(alpha, beta, from_peer_calls_it=BETA[1])
            self.screenshot("step5b")
            alpha.do("click backButton")
            alpha.wait_gone("Chat with ", 10)
            beta.wait_text(" left", 10)
            beta.do("click backButton")
            beta.wait_gone("Chat with ", 10)
        finally:
            subprocess.run(alpha.host.command("nft", "delete", "table", "inet", "tavrin_test"), check=True)

    def step6_dns_sd(self):
        alpha, gamma = self.peers["alpha"], self.hosts["gamma"]
        if gamma.avahi != "running" or self.hosts["alpha"].avahi != "running":
            check(not os.environ.get("TAVRIN_REQUIRE_AVAHI"), "avahi-daemon did not start on the test hosts")
            print("step 6 skipped: no avahi-daemon on the test hosts")
            return
        self.publisher = subprocess.Popen(
            gamma.command("avahi-publish-service", "Gamma service", "_p2ptransfer._tcp", "50123", "name=Gamma phone",
                          "room=gamma-room"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        alpha.wait_text("gamma.local:50123", 10)
        row = alpha.rows("deviceList", "subtitle").index("gamma-room · gamma.local:50123")
        check(alpha.get(f"deviceList/deviceRow_{row}/typeIcon", "name") == "desktop",
              "alpha does not show the DNS-SD service with the desktop icon")
        check("Gamma phone" in alpha.texts(), f"alpha does not show the service's name: {alpha.texts()}")
        record = next(d for d in alpha.do("devices")["devices"] if d["ip"] == "gamma.local")
        check(record["roomCode"] == "gamma-room" and record["name"] == "Gamma phone" and record["tcpPort"] == 50123
              and record["deviceType"] == "ПК", f"alpha's record of the DNS-SD service is {record}")
        self.publisher.kill()
        self.publisher.wait()

    def step7_peer_killed_mid_transfer(self):
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        self.connect(alpha, beta, BETA[1])
        big = os.path.join(alpha.host.outbox, "interrupted-a.bin")
        # Large enough to be still on its way when beta is killed, however quick the link.
        write_random(big, 256 * MiB)
        alpha.do("answer-pick " + big)
        alpha.do("click attachButton")
        partial = os.path.join(beta.host.app_temp, "interrupted-a.bin")
        wait_until(lambda: os.path.exists(partial) and os.path.getsize(partial) > 0, 20,
                   "beta did not start receiving the big file")
        beta.kill()
        # Alpha stays on its transfer screen and says the link is lost; what it types now is kept as not sent.
        alpha.wait_text("Link lost: ", 10)
        self.screenshot("step7-lost")
        alpha.do("type messageField still here")
        alpha.do("key Return")
        wait_until(lambda: "⚠ Not sent: still here" in alpha.rows("chatList", "text"), 5,
                   "alpha did not mark its text as not sent")
        beta = self.start_peer("beta")
        # The restarted beta takes the port of its last run again, so the address alpha knows stays right.
        wait_until(lambda: beta.get("ownAddress", "text") == self.beta_own_address, 10,
                   f"the restarted beta is not at its last address {self.beta_own_address}")
        wait_until(lambda: any(d["ip"] == BETA[1] for d in alpha.do("devices")["devices"]), 15,
                   "alpha did not hear the restarted beta")
        # Heard by beta first, alpha is asked about by name rather than as an unknown address.
        wait_until(lambda: self.listed_address(beta, ALPHA[1]), 10, "the restarted beta did not list alpha")
        # Connecting again goes on with the same conversation: the kept text goes out on the new link once beta
        # accepts it.
        alpha.do("click connectAgainButton")
        self.asked(beta, ALPHA)
        beta.do("click acceptButton")
        beta.wait_text("Chat with ", 10)
        wait_until(lambda: "still here" in beta.rows("chatList", "text"), 10, "the kept text did not reach beta")
        # The restarted beta shows the conversation it had with alpha before it was killed.
        check(beta.rows("chatList", "text")[:len(self.texts_sent)] == self.texts_sent,
              "the restarted beta does not show the earlier conversation")
        check(alpha.rows("chatList", "text")[:len(self.texts_sent)] == self.texts_sent
              and "⚠ Not sent: still here" in alpha.rows("chatList", "text"),
              f"alpha's transcript lost its earlier lines: {alpha.rows('chatList', 'text')}")
        wait_until(lambda: alpha.get("sendButton", "enabled") is True, 5, "alpha cannot send on the new link")
        alpha.do("click backButton")
        alpha.wait_gone("Chat with ", 10)
        beta.wait_text(f"{self.model} left", 10)
        beta.do("click backButton")
        beta.wait_gone("Chat with ", 10)

    def step8_cancel_in_flight(self):
        """A big file over a link held to Wi-Fi speed shows its progress on both ends; the sender cancels it part-way,
        which ends the link, and the receiver keeps nothing of it."""
        alpha, beta = self.peers["alpha"], self.peers["beta"]
        self.connect(alpha, beta, BETA[1])
        name = "throttled-a.bin"
        big = os.path.join(alpha.host.outbox, name)
        # About 20 s at 80 Mbit/s: the checks and screenshots below fit well inside.
        write_random(big, 200 * MiB)
        with alpha.host.sending_at_most("80mbit"):
            for peer in (alpha, beta):
                self.open_tab(peer, "chat")
            alpha.do("answer-pick " + big)
            alpha.do("click attachButton")
            for peer, line in ((alpha, f"📤 Sending {name}: "), (beta, f"📥 Receiving {name}: ")):
                wait_until(lambda: any(text.startswith(line) for text in peer.rows("chatList", "text")), 10,
                           f"{peer.label}'s chat does not show «{line}…»")
            self.screenshot("step8-moving-chat")
            rows = {}
            for peer in (alpha, beta):
                self.open_tab(peer, "files")
                rows[peer.label] = self.last_row_named(peer, name)
                wait_until(lambda: self.moving_part_way(peer, rows[peer.label]), 10,
                           f"{peer.label} does not show {name} part-way")
            self.screenshot("step8-moving-files")
            alpha.do(f"click fileList/fileRow_{rows['alpha']}/cancelButton")
            for peer, subtitle in ((alpha, "Cancelled"), (beta, "Cancelled by the peer")):
                self.wait_row_subtitle(peer, rows[peer.label], subtitle)
                peer.wait_text("Link ended: a file in flight was cancelled", 10)
                wait_until(lambda: peer.ask("get connectAgainButton visible")["ok"], 5,
                           f"{peer.label} does not offer to connect again")
            self.screenshot("step8-cancelled")
        # Beta saves what it receives (step 4 turned that on): neither its temporary copy nor a saved one is kept.
        for folder in (beta.host.app_temp, beta.host.downloads):
            kept = [entry for entry in os.listdir(folder) if entry.startswith("throttled-a")]
            check(not kept, f"beta keeps {kept} of the cancelled file in {folder}")
        for peer in (alpha, beta):
            peer.do("click backButton")
            peer.wait_gone("Chat with ", 10)

    def steps(self):
        return [self.step1_each_lists_the_other, self.step2_connect, self.step3_texts, self.step4_files,
                self.step5_back_and_again, self.step5b_typed_address, self.step6_dns_sd,
                self.step7_peer_killed_mid_transfer, self.step8_cancel_in_flight]

    def run(self):
        steps = self.steps()
        began = time.monotonic()
        step = self.set_up
        try:
            self.set_up()
            for step in steps:
                started = time.monotonic()
                step()
                print(f"{step.__name__}: passed in {time.monotonic() - started:.1f} s", flush=True)
        except Failure as failure:
            print(f"FAILED in {step.__name__}: {failure}", flush=True)
            for peer in self.peers.values():
                if peer.process.poll() is None:
                    peer.ask(f"screenshot {os.path.join(self.screenshots, f'failure-{peer.label}.png')}", 10)
                print(f"--- last lines of {peer.log}")
                with open(peer.log, encoding="utf-8", errors="replace") as log:
                    print("".join(log.readlines()[-20:]))
            return 1
        finally:
            self.tear_down()
            print(f"total {time.monotonic() - began:.1f} s", flush=True)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--peer", required=True, help="the tavrin_e2e_peer program")
    parser.add_argument("--build-tree", required=True,
                        help="the build tree: the peer loads the app library and QML modules from it")
    parser.add_argument("--output", required=True, help="folder for screenshots, logs and the hosts' files")
    arguments = parser.parse_args()
    return EndToEnd(os.path.realpath(arguments.peer), os.path.realpath(arguments.build_tree),
                    os.path.realpath(arguments.output)).run()


if __name__ == "__main__":
    sys.exit(main())
