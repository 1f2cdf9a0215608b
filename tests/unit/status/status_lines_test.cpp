#include "status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Launcher::TStatusLines;

// What the lines did, one entry each: "text:...", "progress:N", "ready", "warn:...".
std::vector<std::string> Read(const std::vector<std::string>& Reads) {
  std::vector<std::string> Got;
  TStatusLines Lines({[&](const std::string& T) { Got.push_back("text:" + T); },
                      [&](int P) { Got.push_back("progress:" + std::to_string(P)); },
                      [&] { Got.push_back("ready"); },
                      [&](const std::string& W) { Got.push_back("warn:" + W); }});
  for (const std::string& R : Reads)
    Lines.Feed(R.data(), R.size());
  return Got;
}

TEST(StatusLines, EachLineAsItReads) {
  struct {
    std::vector<std::string> Reads;
    std::vector<std::string> Want;
  } Cases[] = {
      {{"text Loading modules\n"}, {"text:Loading modules"}},
      {{"text\n", "text \n"}, {"text:", "text:"}},
      {{"text  two  spaces \n"}, {"text: two  spaces "}},
      {{"progress 0\nprogress 40\nprogress 100\nprogress -\n"},
       {"progress:0", "progress:40", "progress:100", "progress:-1"}},
      {{"ready\n"}, {"ready"}},
      {{"ready  \r\n"}, {"ready"}},
      {{"text a\r\n"}, {"text:a"}},
      // Lines cut across reads, several in one read, one unfinished until its newline.
      {{"te", "xt hel", "lo\nprogr", "ess 7\nready"}, {"text:hello", "progress:7"}},
      {{"\n\n\n"}, {}},
      // Bad lines: ignored, one warning per kind however many come.
      {{"progress 1e9\nprogress abc\nprogress 101\nprogress\nprogress -1\n"},
       {"warn:ignoring progress lines"}},
      {{"bogus\nTEXT x\n text x\nready\n"}, {"warn:ignoring status lines that are not", "ready"}},
      {{"ready now\nready\n"}, {"warn:ignoring ready lines", "ready"}},
      {{std::string("text a\0b\n", 9)}, {std::string("text:a\0b", 8)}},
      {{"text \xff\xfe\n"}, {"text:\xff\xfe"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reads.front());
    std::vector<std::string> Got = Read(C.Reads);
    ASSERT_EQ(Got.size(), C.Want.size());
    for (size_t I = 0; I < Got.size(); ++I)
      EXPECT_EQ(Got[I].rfind(C.Want[I], 0), 0u) << Got[I];
  }
}

TEST(StatusLines, ALineLongerThanTheLimitIsDroppedWholeAndTheNextIsRead) {
  const std::string Long = "text " + std::string(1 << 20, 'x');
  for (size_t Chunk : {size_t(1) << 20, size_t(4096), size_t(7)}) {
    SCOPED_TRACE(Chunk);
    std::vector<std::string> Reads;
    const std::string All = Long + "\nprogress 5\n" + Long + "\ntext ok\n";
    for (size_t At = 0; At < All.size(); At += Chunk)
      Reads.push_back(All.substr(At, Chunk));
    std::vector<std::string> Got = Read(Reads);
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0].rfind("warn:ignoring status lines longer than", 0), 0u);
    EXPECT_EQ(Got[1], "progress:5");
    EXPECT_EQ(Got[2], "text:ok");
  }
  // Exactly at the limit is taken.
  const std::string Fits = "text " + std::string(Launcher::MaxStatusLine - 5, 'y');
  EXPECT_EQ(Read({Fits + "\n"}).size(), 1u);
  EXPECT_EQ(Read({Fits + "\n"})[0].size(), 5 + Launcher::MaxStatusLine - 5);
}

} // namespace
