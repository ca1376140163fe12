#!/usr/bin/python3
"""The WebAssembly builds' decodes and encodes in headless Chromium, on the files that
bench/wasm_bench.mjs wrote into build/wasm/bench/ (run it first): the module in a page
served from this tree on localhost, driven by Debian's chromium-driver.

    taskset -c 2 /usr/bin/python3 bench/wasm_chromium.py
"""
import os
import socket
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "wasm", "bench")


def main():
    files = sorted(name for name in os.listdir(WORK) if name.endswith(".Z5")) if os.path.isdir(WORK) else []
    if not files:
        sys.exit("no files in build/wasm/bench: run node bench/wasm_bench.mjs first")
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", ROOT], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    driver = None
    try:
        time.sleep(0.5)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        print(f"Chromium {driver.capabilities.get('browserVersion')}: median ms of 3 after a warm-up")
        print("| file | SIMD dec | SIMD enc | plain dec | plain enc |")
        print("|---|---|---|---|---|")
        results = {}
        for simd in ("1", "0"):
            paths = ",".join(f"/build/wasm/bench/{name}" for name in files)
            driver.get(f"http://127.0.0.1:{port}/bench/wasm_chromium.html?simd={simd}&files={paths}")
            text = ""
            for _ in range(1200):
                text = driver.find_element(By.ID, "out").text
                if "DONE" in text:
                    break
                time.sleep(0.25)
            else:
                sys.exit(f"the page did not finish: {text}")
            for line in text.splitlines()[:-1]:
                path, decode, encode = line.split()
                results.setdefault(os.path.basename(path), []).extend([decode, encode])
        for name, figures in results.items():
            print(f"| {name} | " + " | ".join(figures) + " |")
    finally:
        if driver:
            driver.quit()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
