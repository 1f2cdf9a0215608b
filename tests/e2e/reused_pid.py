#!/usr/bin/python3
"""Run as the first process of a PID namespace of its own (unshare --pid --fork --mount-proc):

    reused_pid.py SPLASH

The splash runs a command that ends at once and stays up for --min-visible; the command's process id
is then handed to a new process (through ns_last_pid, which only a namespace's owner may write), and
the splash is sent SIGUSR1, then SIGTERM. Prints one JSON line: the splash's exit status, whether
the process that took the command's id still runs, and whether it took the id at all."""
import json
import os
import signal
import subprocess
import sys
import time


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


def main(splash):
    pid_file = "/tmp/reused-pid-%d" % os.getpid()
    prog = subprocess.Popen([splash, "--min-visible", "30000", "--", "sh", "-c", 'echo $$ > %s; exit 4' % pid_file])
    result = {"took_id": False}
    try:
        wait_until(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), 30)
        command = int(open(pid_file).read())
        # Gone from /proc once the splash has reaped it: its id is free from then on.
        wait_until(lambda: not os.path.exists("/proc/%d" % command), 30)
        taker = None
        for _ in range(20):
            with open("/proc/sys/kernel/ns_last_pid", "w") as f:
                f.write(str(command - 1))
            taker = subprocess.Popen(["sleep", "60"])
            if taker.pid == command:
                result["took_id"] = True
                break
            taker.kill()
            taker.wait()
        time.sleep(0.3)
        prog.send_signal(signal.SIGUSR1)
        time.sleep(0.3)
        prog.send_signal(signal.SIGTERM)
        result["status"] = prog.wait(timeout=10)
        result["taker_runs"] = taker.poll() is None
        taker.kill()
        taker.wait()
    finally:
        if prog.poll() is None:
            prog.kill()
        if os.path.exists(pid_file):
            os.unlink(pid_file)
    print(json.dumps(result))


if __name__ == "__main__":
    main(sys.argv[1])
