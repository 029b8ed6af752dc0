#!/usr/bin/env python3
"""The commands end to end: the real tavrin program run as separate processes on test hosts alpha and beta (each with
its own network namespace, avahi-daemon, home and temporary directory), among themselves and with the real
application (tavrin_e2e_peer, driven through its screens on beta).

Runs inside ./scripts/isolated.sh (ctest is started there): the hosts are network namespaces joined by a bridge with
addresses in 198.51.100.0/24, so nothing reaches a real network."""

import argparse
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "e2e"))
from two_hosts_e2e import (ALPHA, BETA, MiB, ROOT, EndToEnd, Failure, Host, Peer, check,  # noqa: E402
                           run_vhost_function, sha256, wait_until, write_random)

# The app and the commands announce the device type the app sends.
DEVICE_TYPE = "ПК"


class Command:
    """One run of tavrin on a host. Standard output is read line by line as it comes (JSON events when asked)."""

    def __init__(self, host, tavrin, arguments, stdin=None):
        self.label = f"{host.name}: tavrin {' '.join(arguments)}"
        self.process = subprocess.Popen(host.command(tavrin, *arguments), env=host.environment(),
                                        stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if stdin is not None:
            self.process.stdin.write(stdin.encode())
            self.process.stdin.close()
        self.lines = queue.Queue()
        self.output = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.output, self.lines), daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._read, args=(self.process.stderr, self.errors, None),
                                               daemon=True)
        self._stderr_reader.start()

    @staticmethod
    def _read(stream, into, lines):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            into.append(line)
            if lines:
                lines.put(line)
        if lines:
            lines.put(None)

    def next_event(self, kind, timeout=20):
        """Reads JSON events until one of `kind`; fails when the program ends or falls silent first."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                raise Failure(f"{self.label}: no «{kind}» event within {timeout} s; stderr: {self.errors}")
            if line is None:
                raise Failure(f"{self.label} ended before a «{kind}» event; stderr: {self.errors}")
            event = json.loads(line)
            if event.get("event") == kind:
                return event

    def events(self):
        return [json.loads(line) for line in self.output]

    def finish(self, timeout=30):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failure(f"{self.label} did not end within {timeout} s; stderr: {self.errors}")
        self._stderr_reader.join(5)
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)


class CommandLineEndToEnd(EndToEnd):
    """The steps run, and a failure is shown, as in the application's own end-to-end test."""

    def __init__(self, tavrin, peer_binary, build_tree, output):
        super().__init__(peer_binary, build_tree, output)
        self.tavrin = tavrin
        self.commands = []

    # --- set-up and helpers ---------------------------------------------------------------------------------------

    def set_up(self):
        for folder in (self.work, self.screenshots):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        check(os.geteuid() == 0, "run me inside ./scripts/isolated.sh (it makes the test hosts as root)")
        run_vhost_function("vhost_segment_up")
        visible = [ROOT, self.build_tree, self.output]
        for name, address in (ALPHA, BETA):
            host = self.hosts[name] = Host(name, address, self.work, visible)
            host.inbox = os.path.join(host.dir, "inbox")
            os.makedirs(host.inbox)
        self.hosts["beta"].start_display()

    def tear_down(self):
        for command in self.commands:
            command.stop()
        super().tear_down()
        for host in self.hosts.values():
            shutil.rmtree(host.inbox, ignore_errors=True)

    def run_tavrin(self, host_name, *arguments, stdin=None):
        command = Command(self.hosts[host_name], self.tavrin, list(arguments), stdin)
        self.commands.append(command)
        return command

    def receiver(self, host_name, *arguments):
        """A `tavrin receive --json` into the host's inbox, once it has said it listens."""
        command = self.run_tavrin(host_name, "receive", "--json", "--dir", self.hosts[host_name].inbox, *arguments)
        command.next_event("listening")
        return command

    def app(self, *waiting_files):
        """The application on beta, with files waiting when given. It lets peers in without asking: whether a command
        speaks to the window is what this test is about, and asking is the two-host test's."""
        config = os.path.join(self.hosts["beta"].home, ".config", "Tavrin", "Tavrin.conf")
        if not os.path.exists(config):
            os.makedirs(os.path.dirname(config), exist_ok=True)
            with open(config, "w", encoding="utf-8") as settings:
                settings.write("[General]\nask_before_peer_connects=false\n")
        label = f"beta-app-{len(self.peers) + 1}"
        peer = self.peers[label] = Peer(self.hosts["beta"], self.binary, label, waiting_files)
        peer.wait_text("Tavrin", 30)
        return peer

    def outbox_file(self, host_name, name, size):
        path = os.path.join(self.hosts[host_name].outbox, name)
        write_random(path, size)
        return path

    def expect_failure(self, command, status, *words):
        got = command.finish()
        check(got == status, f"{command.label} exited {got}, expected {status}; stderr: {command.errors}")
        problem = command.errors[-1] if command.errors else ""
        for word in words:
            check(word in problem, f"{command.label}: the last message «{problem}» does not mention «{word}»")

    def check_files(self, events, sent):
        """Each file event's path holds the bytes of the sent file of that name."""
        received = {event["name"]: event["path"] for event in events if event.get("event") == "file"}
        for path in sent:
            name = os.path.basename(path)
            check(name in received, f"{name} was not received: {events}")
            check(sha256(received[name]) == sha256(path), f"{received[name]} differs from the {path} sent")

    # --- the steps ------------------------------------------------------------------------------------------------

    def step1_peers_lists_two_hosts(self):
        receivers = {name: self.run_tavrin(name, "receive", "--dir", self.hosts[name].inbox) for name in self.hosts}
        for command in receivers.values():
            wait_until(lambda: any("taking links from any peer" in line for line in command.errors), 10,
                       f"{command.label} did not say it takes links from any peer")
        listing = self.run_tavrin("alpha", "peers", "--wait", "3", "--json")
        check(listing.finish() == 0, f"peers failed: {listing.errors}")
        peers = listing.events()
        for name, address in (ALPHA, BETA):
            found = [peer for peer in peers if peer["address"] == address]
            check(len(found) == 1 and found[0]["hostName"] == name and found[0]["type"] == DEVICE_TYPE
                  and found[0]["port"] > 0, f"peers lists {address} as {found}, expected one record of {name}")
        for command in receivers.values():
            command.stop()

    def step2_send_to_receive(self):
        beta = self.hosts["beta"]
        taken = os.path.join(beta.inbox, "report.bin")
        with open(taken, "wb") as file:
            file.write(b"an older report, which must stay")
        files = [self.outbox_file("alpha", "report.bin", 5 * MiB), self.outbox_file("alpha", "empty.bin", 0),
                 self.outbox_file("alpha", "заметки к отчёту.txt", 1000)]
        receiving = self.receiver("beta", "--once")
        sending = self.run_tavrin("alpha", "send", "--to", "beta", "--json", "--text", "hello there", files[0],
                                  "--text", "-", files[1], files[2], stdin="line one\nline two\n")
        check(sending.finish() == 0, f"send failed: {sending.errors}")
        check(receiving.finish() == 0, f"receive --once failed: {receiving.errors}")

        sent = sending.events()
        check([event["event"] for event in sent if event["event"] != "progress"]
              == ["link", "sent", "sent", "sent", "sent", "sent", "done"], f"send reported {sent}")
        check(sent[-1]["exitCode"] == 0 and sent[-1]["bytes"] == [e for e in sent if e["event"] == "progress"][-1]
              ["total"], f"send did not hand every byte over: {sent}")
        events = receiving.events()
        texts = [event["text"] for event in events if event["event"] == "text"]
        check(texts == ["hello there", "line one\nline two"], f"receive printed the texts {texts}")
        order = [event.get("name", event.get("text")) for event in events if event["event"] in ("text", "file")]
        check(order == ["hello there", "report.bin", "line one\nline two", "empty.bin", "заметки к отчёту.txt"],
              f"receive got the items in the order {order}")
        self.check_files(events, files)
        with open(taken, "rb") as file:
            check(file.read() == b"an older report, which must stay", "a received file replaced an existing one")

    def step3_unknown_and_refused_peers(self):
        self.expect_failure(self.run_tavrin("alpha", "send", "--to", "nobody", "--wait", "1", "--text", "x"), 3,
                            "nobody")
        self.expect_failure(self.run_tavrin("alpha", "send", "--to", "127.0.0.1:9", "--text", "x"), 3, "127.0.0.1:9")
        choosy = self.receiver("beta", "--from", "198.51.100.99", "--once")
        self.expect_failure(self.run_tavrin("alpha", "send", "--to", "beta", "--text", "x"), 3, "refused")
        refused = choosy.next_event("refused")
        check(refused["from"] == ALPHA[1], f"beta refused {refused}, expected a link from {ALPHA[1]}")
        choosy.stop()
        self.expect_failure(self.run_tavrin("alpha", "send", "--to", "beta", "--fast", "x"), 2, "fast", "--help")

    def step4_file_vanishes_before_sending(self):
        big = self.outbox_file("alpha", "big.bin", 200 * MiB)
        small = self.outbox_file("alpha", "small.bin", 1000)
        receiving = self.receiver("beta", "--once")
        sending = self.run_tavrin("alpha", "send", "--to", BETA[1] + ":" + str(self.port_of(receiving)), "--json",
                                  big, small)
        sending.next_event("progress")
        os.remove(small)
        self.expect_failure(sending, 1, small)
        receiving.finish()

    def port_of(self, receiving):
        return next(event["port"] for event in receiving.events() if event["event"] == "listening")

    def step5_send_to_the_app(self):
        app = self.app()
        # The app shows the text only until our close ends the link: it is watched for from before the send, and the
        # file after it keeps the link open for a while.
        photo = self.outbox_file("alpha", "photo.bin", 128 * MiB)
        shown = {}
        watcher = threading.Thread(target=lambda: shown.update(app.ask("wait-text hi app 30000", timeout=60)))
        watcher.start()
        sending = self.run_tavrin("alpha", "send", "--to", "beta", "--text", "hi app", photo)
        check(sending.finish() == 0, f"send to the app failed: {sending.errors}")
        watcher.join()
        check(shown.get("ok"), f"the app did not show the text: {shown}")
        copy = os.path.join(self.hosts["beta"].app_temp, "photo.bin")
        wait_until(lambda: os.path.exists(copy), 10, f"{copy} did not appear")
        check(sha256(copy) == sha256(photo), f"the app's {copy} differs from the {photo} sent")
        # Our close ends the link: the app says so in place and keeps the conversation; its user goes back.
        app.wait_text(" left", 10)
        check("hi app" in app.rows("chatList", "text"), "the app did not keep the text after the link ended")
        app.do("click backButton")
        app.wait_gone("Chat with ", 10)
        self.app_peer = app

    def choose_alpha(self, app):
        self.tap_peer(app, ALPHA[1])
        app.wait_text("Chat with ", 10)
        wait_until(lambda: app.get("stack", "busy") is False, 5, "the app's transfer page did not settle")

    def step6_the_app_sends_to_receive(self):
        app = self.app_peer
        document = self.outbox_file("beta", "document.bin", 2 * MiB)
        receiving = self.receiver("alpha", "--once")
        self.choose_alpha(app)
        app.do("type messageField hello receive")
        app.do("click sendButton")
        app.do("answer-pick " + document)
        app.do("click attachButton")
        receiving.next_event("file")
        app.do("click backButton")
        check(receiving.finish() == 0, f"receive from the app failed: {receiving.errors}")
        events = receiving.events()
        check([event["text"] for event in events if event["event"] == "text"] == ["hello receive"],
              f"receive printed {events}")
        self.check_files(events, [document])

    def step7_files_waiting_in_the_window(self):
        self.app_peer.quit()
        waiting = self.outbox_file("beta", "waiting.bin", MiB)
        app = self.app(waiting)
        app.wait_text("1 file waiting: choose a peer", 10)
        receiving = self.receiver("alpha", "--once")
        self.choose_alpha(app)
        receiving.next_event("file")
        app.do("click backButton")
        check(receiving.finish() == 0, f"receive of the waiting file failed: {receiving.errors}")
        self.check_files(receiving.events(), [waiting])
        check(not any("waiting" in text for text in app.texts()), "the banner still shows after the files went")

    def steps(self):
        return [self.step1_peers_lists_two_hosts, self.step2_send_to_receive, self.step3_unknown_and_refused_peers,
                self.step4_file_vanishes_before_sending, self.step5_send_to_the_app,
                self.step6_the_app_sends_to_receive, self.step7_files_waiting_in_the_window]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tavrin", required=True, help="the tavrin program")
    parser.add_argument("--peer", required=True, help="the tavrin_e2e_peer program")
    parser.add_argument("--build-tree", required=True,
                        help="the build tree: the programs load the app library and QML modules from it")
    parser.add_argument("--output", required=True, help="folder for logs and the hosts' files")
    arguments = parser.parse_args()
    return CommandLineEndToEnd(os.path.realpath(arguments.tavrin), os.path.realpath(arguments.peer),
                               os.path.realpath(arguments.build_tree), os.path.realpath(arguments.output)).run()


if __name__ == "__main__":
    sys.exit(main())
