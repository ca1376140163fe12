// Outputs that survive full disks, crashes and each other. A size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored, as a full disk behaves) that strikes at any byte of the output fails the
// run with a message saying the write failed, and leaves the old target byte for byte and no
// temporary file; a save killed at any moment leaves the old target or the whole new one;
// saves racing for one target leave one whole picture. Standard output that cannot be
// written fails the run too.
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// A z5 process started with its output files limited to `limitBytes` (none when negative).
// Its standard error, and its standard output unless a file is named for it, go to pipes,
// which no size limit touches; what it prints is small enough to be read after it ends.
struct Started {
  pid_t pid = -1;
  int out = -1, err = -1;
};

Started startZ5(const std::vector<std::string>& args, long limitBytes, const char* outPath = nullptr) {
  std::vector<std::string> all = {Z5_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // The child: only async-signal-safe calls from here to exec.
    std::signal(SIGXFSZ, SIG_IGN);
    int out = outPath ? open(outPath, O_WRONLY) : outPipe[1];
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (limitBytes >= 0) {
      rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  return Started{pid, outPipe[0], errPipe[0]};
}

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, size_t(got));
  }
  close(fd);
  return text;
}

struct Finished {
  int status;
  std::string out, err;
};

Finished finish(const Started& started) {
  Finished f;
  f.out = drain(started.out);
  f.err = drain(started.err);
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return f;
}

Finished runZ5(const std::vector<std::string>& args, long limitBytes = -1) { return finish(startZ5(args, limitBytes)); }

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A ZAG5 file apart from its time stamp, which differs from one save to the next.
Bytes withoutStamp(Bytes file) {
  if (file.size() >= 106) std::fill(file.begin() + 102, file.begin() + 106, 0);
  return file;
}

std::string writeNoiseBmp(const ScratchDir& dir, const std::string& name, uint32_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> values(size_t(size) * size);
  for (uint32_t& v : values) v = random() & 0xFFFFFF;
  std::string path = dir.path(name);
  WriteFileBytes(path, BuildTestBmp(size, size, 24, values, {}));
  return path;
}

struct LimitCase {
  const char* label;
  std::vector<std::string> args;   // the output's name is added after "-o"
  const char* output;
};
}

TEST(SizeLimit, AtEveryByteTheWriteFailsAndTheOldFileStays) {
  ScratchDir dir;
  // A small picture, and Z5SF, which has no probability table: every byte is one more run.
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 4 * 3; ++i) values.push_back(i % 3 ? 0x204060 : (i * 0x0A0B0C) & 0xFFFFFF);
  std::string bmp = dir.path("in.bmp");
  WriteFileBytes(bmp, BuildTestBmp(4, 3, 24, values, {}));
  std::string z5 = dir.path("in.Z5");
  ASSERT_EQ(RunZ5({"encode", "--format", "Z5SF", bmp, "-o", z5}).status, 0);
  std::vector<LimitCase> cases = {
      {"encode", {"encode", "--format", "Z5SF", bmp}, "out.Z5"},
      {"decode to BMP", {"decode", z5}, "out.bmp"},
#ifdef ZAG5_CLI_PNG
      {"decode to PNG", {"decode", z5}, "out.png"},
#endif
  };
  const Bytes old = {'o', 'l', 'd'};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string target = dir.path(std::string("out-") + c.output + "/" + c.output);
    fs::create_directories(fs::path(target).parent_path());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", target});
    WriteFileBytes(target, old);
    Finished first = runZ5(args);
    ASSERT_EQ(first.status, 0) << first.err;
    size_t whole = ReadFileBytes(target).size();
    ASSERT_GT(whole, 50u);
    for (size_t limit = 0; limit <= whole; ++limit) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << " of " << whole << " bytes");
      WriteFileBytes(target, old);
      Finished run = runZ5(args, long(limit));
      EXPECT_EQ(namesIn(fs::path(target).parent_path()), std::vector<std::string>{c.output});
      if (limit == whole) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(target).size(), whole);
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(ReadFileBytes(target), old);
      EXPECT_NE(run.err.find("writing " + target + " failed"), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find(" -> "), std::string::npos) << "no success reported";
    }
  }
}

TEST(Crash, AKilledSaveLeavesTheOldFileOrTheWholeNewOne) {
  ScratchDir dir;
  std::string input = writeNoiseBmp(dir, "big.bmp", 256, 1);
  std::string oldInput = writeNoiseBmp(dir, "other.bmp", 64, 2);
  std::string target = dir.path("out/t.Z5");
  fs::create_directories(fs::path(target).parent_path());
  std::vector<std::string> args = {"encode", input, "-o", target};

  ASSERT_EQ(runZ5({"encode", oldInput, "-o", target}).status, 0);
  const Bytes old = ReadFileBytes(target);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runZ5(args).status, 0);
  auto whole = std::chrono::steady_clock::now() - start;
  const Bytes fresh = withoutStamp(ReadFileBytes(target));
  ASSERT_NE(withoutStamp(old), fresh);
  long wholeMicros = long(std::chrono::duration_cast<std::chrono::microseconds>(whole).count());

  // A few hundred kills where a save is quick; fewer where it is slow (under the sanitizers),
  // so that the test takes a few seconds either way.
  int kills = int(std::clamp(4000000L / (wholeMicros + 1), 60L, 300L));
  std::mt19937 random(20261220);
  int sawOld = 0, sawNew = 0;
  for (int k = 0; k < kills; ++k) {
    WriteFileBytes(target, old);
    // Half the moments anywhere in the run, half near its end, where the file is written.
    long at = k % 2 ? long(random() % uint32_t(wholeMicros * 12 / 10 + 1))
                    : wholeMicros * 7 / 10 + long(random() % uint32_t(wholeMicros * 4 / 10 + 1));
    Started started = startZ5(args, -1);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    kill(started.pid, SIGKILL);
    finish(started);
    Bytes now = ReadFileBytes(target);
    bool isOld = now == old, isNew = withoutStamp(now) == fresh;
    ASSERT_TRUE(isOld || isNew) << "kill " << k << " at " << at << " us left " << now.size() << " bytes";
    sawOld += isOld;
    sawNew += isNew;
    // A killed save cannot remove its temporary file; only the target matters here.
    for (const std::string& name : namesIn(fs::path(target).parent_path()))
      if (name != "t.Z5") fs::remove(fs::path(target).parent_path() / name);
  }
  // Kills fell both before and after the replacement.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

TEST(Race, EightSavesToOneTargetLeaveOneWholePicture) {
  ScratchDir dir;
  std::string target = dir.path("out/t.Z5");
  fs::create_directories(fs::path(target).parent_path());
  std::vector<Bytes> expected;
  std::vector<std::string> inputs;
  for (uint32_t i = 0; i < 8; ++i) {
    inputs.push_back(writeNoiseBmp(dir, "in" + std::to_string(i) + ".bmp", 160, 10 + i));
    // The same name, since the header's subtitle comes from it.
    std::string alone = dir.path("alone/t.Z5");
    fs::create_directories(fs::path(alone).parent_path());
    ASSERT_EQ(RunZ5({"encode", inputs.back(), "-o", alone}).status, 0);
    expected.push_back(withoutStamp(ReadFileBytes(alone)));
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<Started> saves;
    for (uint32_t i = 0; i < 8; ++i) saves.push_back(startZ5({"encode", inputs[i], "-o", target}, -1));
    for (const Started& save : saves) {
      Finished f = finish(save);
      EXPECT_EQ(f.status, 0) << f.err;
    }
    EXPECT_EQ(namesIn(fs::path(target).parent_path()), std::vector<std::string>{"t.Z5"});
    Bytes now = withoutStamp(ReadFileBytes(target));
    EXPECT_NE(std::find(expected.begin(), expected.end(), now), expected.end()) << "one of the eight pictures, whole";
  }
}

TEST(StandardOutput, AFailedWriteFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ScratchDir dir;
  std::vector<uint32_t> values(6, 0x123456);
  std::string bmp = dir.path("in.bmp");
  WriteFileBytes(bmp, BuildTestBmp(3, 2, 24, values, {}));
  std::string z5 = dir.path("in.Z5");
  ASSERT_EQ(RunZ5({"encode", bmp, "-o", z5}).status, 0);
  Finished run = finish(startZ5({"info", z5}, -1, "/dev/full"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("z5: writing to standard output failed"), std::string::npos) << run.err;
}
