// The edge cases of each screen of the chain, run as scripts through the
// whole program: path prompt, drive menu, directory screen, file screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "e2e/browser_run.h"
#include "support/screen_probe.h"

namespace {

using e2e::Keys;
using e2e::Mount;
using e2e::MountMemory;
using e2e::StandardDrives;
using volumes::MemoryVolume;

// One scripted run: mount sets up the drives of the emulated PC, script drives the program and
// checks its screen, and what names the case when it fails.
struct Case {
  // This pointer does not own its text, so the text must live until RunCases returns. Literals do;
  // names built at run time need a container that keeps them in place.
  const char* what;
  Mount mount;
  std::string script;
};

// Each case gets its own run with its own drives, so no state passes from one to the next. EXPECT
// lets the later cases run after one has failed.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto r = e2e::RunBrowser(c.script, c.mount);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
  }
}

// The quotes belong to the result: these scripts quote a text that begins or ends with blanks. The
// count must not be negative, as the cast would turn it into a huge length.
std::string Blanks(int n) { return "\"" + std::string(size_t(n), ' ') + "\""; }

// The file screen is up.
const std::string kFileTitle = "expect 3 4 Select a file for display and press enter (or click twice)...\n";
// Like its neighbours this is a complete script line with its newline, so a case can put it
// between two commands to check which screen is up.
const std::string kDriveTitle = "expect 5 7 Select a drive and press enter (or click twice)...\n";
// The doubled backslashes are C++ escapes; the script itself holds single ones.
const std::string kPromptText = "expect 12 10 Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter.\n";
// The directory and file titles both stand on row 3; the text and the start column, 8 against 4,
// tell them apart.
const std::string kTreeTitle = "expect 3 8 Select a directory and press enter (or click twice)...\n";

// A volume whose folder `folder` fails with "path not found" from its
// listing number `from` on (1 = the first listing of that folder).
void FailFolderFrom(MemoryVolume& v, volumes::DosPath folder, std::string path, int from) {
  // The hook outlives this function, so the counter is captured by value and kept inside the
  // lambda, which is why the lambda is mutable.
  int seen = 0;
  // Testing the folder first means that listings of other folders are not counted. With from = 2
  // the prompt's check of the path is listing 1 and succeeds, and the next listing of that folder
  // makes the hook call Fail.
  v.beforeList = [folder, path, from, seen](MemoryVolume& self, const volumes::DosPath& f) mutable {
    if (f == folder && ++seen == from) self.Fail(path, volumes::VolumeStatus::Error(volumes::kDosPathNotFound));
  };
}

// The cases cover the three ways out of the prompt: a path with pictures opens the file list,
// whether ended by Enter or Esc; a refused path empties the 51-cell field and puts the message on
// row 17; an empty or blank field leads to the drive menu. When the pictures vanish after the
// check, the prompt returns with an empty field, which the last Enter proves by reaching the drive
// menu.
TEST(PathPrompt, TypedPaths) {
  // clang-format off
  RunCases({
      {"lower case shows and is taken in upper case", StandardDrives(),
       "type c:\\images\\scans\n"
       "expect 15 14 C:\\IMAGES\\SCANS\n"
       "key Enter\n" + kFileTitle + "expect 8 6 A.GIF\n"},
      {"a path with only PCX files is accepted",
       StandardDrives([](MemoryVolume& c) { c.AddFile("\\PCXONLY\\X.PCX", e2e::SmallPcx()); }),
       "type C:\\PCXONLY\nkey Enter\n" + kFileTitle + "expect 8 6 \"X.PCX       \"\nexpect 9 6 " + Blanks(12) + "\n"},
      {"an invalid path: the message stays under the field while the user types again", StandardDrives(),
       "type C:\\DOS\nkey Enter\n"
       "expect 17 15 This is not a valid path for GIF or PCX files.\n"
       "expect-attr 17 15 10 46\n"
       "expect 15 14 " + Blanks(51) + "\n"
       "type C:\\NOWHERE\nkey Enter\n"
       "expect 17 15 This is not a valid path for GIF or PCX files.\n"
       "type C:\\IMAGES\\SCANS\n"
       "expect 17 15 This is not a valid path for GIF or PCX files.\n"
       "key Enter\n" + kFileTitle},
      {"a valid path ended with Esc goes to the file list", StandardDrives(),
       "type C:\\IMAGES\\SCANS\nkey Esc\n" + kFileTitle + "expect 8 6 A.GIF\n"},
      {"a path on a drive without a disk is refused", StandardDrives(),
       "type A:\nkey Enter\nexpect 17 15 This is not a valid path for GIF or PCX files.\n"},
      {"blanks only lead to the drive menu", StandardDrives(), "type    \nkey Enter\n" + kDriveTitle},
      {"Esc on the empty prompt leads to the drive menu", StandardDrives(), "key Esc\n" + kDriveTitle},
      {"the root typed as C: lists the root's pictures",
       StandardDrives([](MemoryVolume& c) { c.AddFile("\\R.GIF", e2e::SmallGif()); }),
       "type c:\nkey Enter\n" + kFileTitle + "expect 8 6 \"R.GIF       \"\n"
       "key Enter\nexpect 13 51 \" Width:            32\"\n"},
      {"pictures that vanished after the prompt accepted the path: the prompt again",
       StandardDrives([](MemoryVolume& c) { FailFolderFrom(c, {"IMAGES", "SCANS"}, "\\IMAGES\\SCANS", 2); }),
       "type C:\\IMAGES\\SCANS\nkey Enter\n" + kPromptText + "expect 15 14 " + Blanks(51) +
           "\nexpect-attr 15 14 26 51\nkey Enter\n" + kDriveTitle},
  });
  // clang-format on
}

// Drives: A without a disk, B and C and D on memory volumes (B and C with
// labels, D without).
void FourDrives(machine::Pc& pc) {
  // A drive without a medium still exists for the menu, unlike a letter with nothing mounted.
  pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
  // The label is set so that the test can show the menu leaving it out for B:.
  MountMemory(pc, 'B')->SetLabel("FLOPPYLABEL");
  MemoryVolume* c = MountMemory(pc, 'C');
  c->SetLabel("HARDDISK");
  c->AddFile("\\A.GIF", e2e::SmallGif());
  // Without a label the entry is 6 cells wide; the other 11 of the 17 cells in the window keep the
  // window's own attribute.
  MountMemory(pc, 'D')->AddFile("\\D.GIF", e2e::SmallGif());
}

// Entry 1 stands on row 10 and the window grows with the number of drives up to 14 entries, rows
// 10 to 23, with the frame's lower edge on row 24. The 18 drives therefore scroll: C: to P: show
// first, and 17 Down keys bring T: to row 23 and G: to row 10. The waits of 19 and 1 ticks pin the
// moment the message goes; its cells turn blank but keep attribute 51, while the rest of row 25
// stays at 7.
TEST(DriveMenu, EntriesMessagesAndSizes) {
  std::string manyDrives;
  // C to T are 18 letters, four more than the window can show at once.
  for (char d = 'C'; d <= 'T'; ++d) manyDrives += d;
  // clang-format off
  RunCases({
      {"A: and B: without labels, a drive without a label has a 6-character entry", FourDrives,
       "key Enter\n"
       "expect 9 30 ┌─────────────────┐\n"
       "expect 10 31 \" A:              \"\n"
       "expect 11 31 \" B:              \"\n"
       "expect 12 31 \" C:  HARDDISK    \"\n"
       "expect 13 31 \" D:   \"\n"
       "expect-attr 13 31 71 6\nexpect-attr 13 37 68 11\n"
       "expect 14 30 └─────────────────┘░\n"
       "key Down\nkey Down\nkey Down\n"
       "expect-attr 13 31 26 6\nexpect-attr 13 37 68 11\nexpect-attr 12 31 71 17\n"
       "key Enter\nexpect 8 10 D:\\\n"},
      {"a drive without a disk: the message for 20 ticks, then blanks, and the highlight on entry 1",
       [](machine::Pc& pc) {
         // No B: is mounted, so the entries close up: A: on row 10, C: on row 11, D: on row 12.
         pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
         MountMemory(pc, 'C');
         // Two Down keys reach this drive. The next Enter after its message names A:, which shows
         // that the highlight went back to entry 1.
         pc.dos.Mount('D', std::make_unique<volumes::NoMediumVolume>());
       },
       "key Enter\nkey Down\nkey Down\nkey Enter\n"
       "expect 25 13 No disk D: is present, or it is unreadable.\n"
       "expect-attr 25 13 10 43\n"
       "wait 19\n"
       "expect 25 13 No disk D: is present, or it is unreadable.\n"
       "wait 1\n"
       "expect 25 13 " + Blanks(43) + "\nexpect-attr 25 13 51 43\nexpect-attr 25 1 7 12\nexpect-attr 25 56 7 25\n"
       "expect-attr 10 31 26 17\nexpect-attr 12 31 71 6\n"
       "key Enter\n"
       "expect 25 13 No disk A: is present, or it is unreadable.\n"
       "wait 20\n"
       "key Down\nkey Enter\n" + kTreeTitle + "expect 8 10 C:\\\n"},
      {"keys typed during the message wait for the picker",
       [](machine::Pc& pc) {
         // The script sends Down and Enter without waiting out the 20 ticks; reaching the tree of
         // C: shows that neither key was lost.
         pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
         MountMemory(pc, 'C');
       },
       "key Enter\nkey Enter\nexpect 25 13 No disk A:\nkey Down\nkey Enter\n" + kTreeTitle},
      {"a click beside a short entry takes the highlighted entry",
       [](machine::Pc& pc) {
         // C: holds the highlight. The click on column 45 of row 11 lies right of the entry for
         // D:, which covers columns 31 to 36, and so it opens C: and not D:.
         MountMemory(pc, 'C')->SetLabel("HARDDISK");
         MountMemory(pc, 'D');
       },
       "key Enter\nexpect 11 31 \" D:   \"\nclick 11 45\n" + kTreeTitle + "expect 8 10 C:\\\n"},
      {"a single drive: the window on rows 9 to 11",
       [](machine::Pc& pc) { MountMemory(pc, 'C')->SetLabel("HARDDISK"); },
       "key Enter\n"
       "expect 9 30 ┌─────────────────┐\n"
       "expect 10 30 \"│ C:  HARDDISK    │░\"\n"
       "expect 11 30 └─────────────────┘░\n"
       "expect 12 31 ░░░░░░░░░░░░░░░░░░░\nexpect-attr 12 31 9 19\nexpect-attr 13 31 34h 19\n"},
      {"18 drives: the window stays on the screen and every drive can be reached",
       [manyDrives](machine::Pc& pc) {
         // The letters are captured by value, so the lambda does not depend on the string in the
         // test body.
         for (char d : manyDrives) MountMemory(pc, d)->SetLabel("DISK");
       },
       "key Enter\n"
       "expect 10 31 \" C:  DISK       \"\n"
       "expect 23 31 \" P:  DISK       \"\n"
       "expect 24 30 └─────────────────┘░\n"
       "expect-attr 25 1 7 30\n" +
           Keys("Down", 17) +
           "expect 23 31 \" T:  DISK       \"\nexpect-attr 23 31 26 17\n"
           "expect 10 31 \" G:  DISK       \"\n"
           "key Enter\nexpect 8 10 T:\\\n"},
  });
  // clang-format on
}

// C: 40 directories D00 .. D39 in the root, the last one holding a picture.
Mount FortyDirectories() {
  return [](machine::Pc& pc) {
    MemoryVolume* c = MountMemory(pc, 'C');
    for (int i = 0; i < 40; ++i) {
      char name[8];
      // Two digits make the order of creation and the alphabetical order agree, so TreeLine can
      // compute a name from its line number. Backslash, D, two digits and the terminator take 5 of
      // the 8 bytes.
      std::snprintf(name, sizeof name, "\\D%02d", i);
      c->AddDir(name);
    }
    c->AddFile("\\D39\\LAST.GIF", e2e::SmallGif());
  };
}

// Line k of the forty-directory tree (k >= 2) is "├───D" + (k - 2).
std::string TreeLine(int row, int k) {
  char text[64];
  std::snprintf(text, sizeof text, "expect %d 10 %sD%02d\n", row, k == 41 ? "└───" : "├───", k - 2);
  return text;
}

TEST(DirectoryScreen, ScrollingMessagesAndReturns) {
  // Enter leaves the empty prompt, Down passes A:, Enter opens C:. Where C: is the sole drive, the
  // cases send two Enter keys instead.
  const std::string toTree = "key Enter\nkey Down\nkey Enter\n" + kTreeTitle;  // A, C
  // clang-format off
  RunCases({
      {"scroll column: rows 8-13 page up, rows 14-21 page down, any button", FortyDirectories(),
       "key Enter\nkey Enter\n" + kTreeTitle +
           "click 14 74\n" + TreeLine(8, 15) + "expect-attr 8 10 26 64\n" +
           "click 21 74 right\n" + TreeLine(8, 28) +
           "click 8 74 middle\n" + TreeLine(8, 14) +
           "click 13 74\nexpect 8 10 C:\\\nexpect-attr 8 10 26 64\n"},
      {"after a return with the highlight in the last 13 lines the window shows count-13 .. count",
       FortyDirectories(),
       "key Enter\nkey Enter\nkey End\n" + TreeLine(21, 41) + "expect-attr 21 10 26 64\n"
           "click 12 30 right\n" + TreeLine(8, 28) + "expect-attr 8 10 26 64\n" + TreeLine(21, 41) +
           "key Home\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nclick 12 30 right\n" +
           TreeLine(8, 6) + "expect-attr 8 10 26 64\n" + TreeLine(21, 19)},
      {"a directory without pictures: the message on row 25 for 20 ticks, then the same window", StandardDrives(),
       toTree + "key Down\nkey Enter\n"
                "expect 25 10 There are no GIF or PCX files in the selected directory.\n"
                "expect-attr 25 10 10 56\n"
                "wait 20\n"
                "expect 25 10 " + Blanks(56) + "\nexpect-attr 25 10 51 56\nexpect-attr 25 66 7 15\n" +
           kTreeTitle + "expect-attr 8 10 26 64\nexpect 9 10 ├───DOS\n"},
      {"Esc: the drive menu again, its list read afresh", StandardDrives([](MemoryVolume& c) {
         // The label changes once a folder is listed. The first drive menu still shows HARDDISK,
         // reading the tree sets SCANNED, and the menu after Esc must show the new label, which a
         // kept list would not.
         c.beforeList = [](MemoryVolume& self, const volumes::DosPath&) { self.SetLabel("SCANNED"); };
       }),
       "key Enter\nexpect 11 31 \" C:  HARDDISK    \"\nkey Down\nkey Enter\n" + kTreeTitle + "key Esc\n" +
           kDriveTitle + "expect 11 31 \" C:  SCANNED    \"\nexpect-attr 10 31 26 17\n"
                "key Down\nkey Enter\n" + kTreeTitle + "expect 11 10 \"│   ├───SCANS\"\n"
                "key Esc\nkey Down\nkey Enter\nkey End\nexpect 14 10 \"    └───VIEWERS\"\n"},
      {"a tree of more than 450 directories: cut, with a note",
       [](machine::Pc& pc) {
         MemoryVolume* c = MountMemory(pc, 'C');
         // 500 is above the limit of 450 named in the note; End then stops at N447 instead of
         // N499.
         for (int i = 0; i < 500; ++i) c->AddDir("\\N" + std::to_string(i));
       },
       "key Enter\nkey Enter\n"
       "expect 25 10 Only the first 450 directories of this drive are shown.\n"
       "expect-attr 25 10 10 55\n"
       "wait 20\n"
       "expect-attr 25 10 51 55\n" + kTreeTitle + "key End\nexpect 21 10 ├───N447\n"},
  });
  // clang-format on
}

// A script can look at the screen only between its commands, so this test reads the notice from
// inside the volume's hook, while the walk is listing folders, and compares what it saved after
// the run.
TEST(DirectoryScreen, TheScanningNoticeStandsWhileTheTreeIsRead) {
  // The notice is only on the screen during the walk: read it from there.
  std::vector<std::string> seen;
  // Starts false, so the test also fails if the hook is not called.
  bool shadowed = false;
  auto mount = [&](machine::Pc& pc) {
    StandardDrives()(pc);
    // Drive numbers start at 0 for A:, so 2 is C:. The cast is needed because beforeList belongs
    // to MemoryVolume and VolumeOf hands out the general volume type.
    auto* c = dynamic_cast<MemoryVolume*>(pc.dos.VolumeOf(2));
    // seen and shadowed live in the test body until the run is over, so references are fine. pc is
    // a parameter of the mount function, which has returned by the time the hook runs, so its
    // address is captured by value.
    c->beforeList = [&, pcp = &pc](MemoryVolume&, const volumes::DosPath&) {
      // The walk lists several folders; the first listing is recorded and the later ones must not
      // append more rows.
      if (!seen.empty()) return;
      // The 43 cells are columns 19 to 61: the 42 of the frame and one of the shadow on its right.
      for (int row = 11; row <= 14; ++row) seen.push_back(testing_support::TextAt(*pcp, row, 19, 43));
      // The lower shadow starts one column right of the frame, at column 20, and runs 42 cells to
      // column 61. The last term checks the notice's own text cells along with the shadow.
      shadowed = testing_support::AttrRun(*pcp, 14, 20, 42, 9) && testing_support::AttrAt(*pcp, 12, 61) == 9 &&
                 testing_support::AttrRun(*pcp, 12, 20, 40, 79);
    };
  };
  const auto r = e2e::RunBrowser("key Enter\nkey Down\nkey Enter\n" + kTreeTitle, mount);
  ASSERT_EQ(r.status, 0) << r.output;
  // These are single bytes of the PC character set as they lie in screen memory, not the UTF-8
  // used in the scripts. The top row ends in a blank and the last row begins with one, because the
  // shadow is set off by one row and one column. An S can directly follow \xB3 because it is not a
  // hex digit.
  const std::vector<std::string> want = {
      "\xDA" + std::string(40, '\xC4') + "\xBF ",
      "\xB3Scanning C:  HARDDISK    for tree info..\xB3\xB0",
      "\xC0" + std::string(40, '\xC4') + "\xD9\xB0",
      " " + std::string(42, '\xB0'),
  };
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(shadowed);
}

// C:\PICS with the pictures P001.GIF .. of the count given.
Mount Pictures(int count) {
  return [count](machine::Pc& pc) { e2e::NumberedPictures(*MountMemory(pc, 'C'), "\\PICS", count); };
}

// The grid cell of the kth entry of a page that starts at entry top.
std::string Cell(int top, int k) {
  // Names fill the grid column by column, 14 rows in each and 14 cells from one column to the
  // next. On a page starting at 71, entry 100 has i = 29, so it stands on row 8 + 1 = 9 and column
  // 6 + 28 = 34. Entry k must lie on the page, from top to top + 69.
  const int i = k - top;
  return std::to_string(8 + i % 14) + " " + std::to_string(6 + 14 * (i / 14));
}

// Pads the name to the full 12 cells of a grid entry, so a longer name left over in the cell would
// be noticed. %03d is a minimum width: 1 gives P001.GIF with 4 blanks, 1500 gives P1500.GIF with
// 3.
std::string Name(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "P%03d.GIF", k);
  return "\"" + std::string(text) + std::string(12 - std::strlen(text), ' ') + "\"";
}

// The page starts at entry top, and entry current is highlighted.
std::string Page(int top, int current) {
  // Entry numbers stand for names directly here, which holds while number order and sort order
  // agree, up to 999 pictures. The larger sets need the sorted list of the next test.
  return "expect 8 6 " + Name(top) + "\nexpect " + Cell(top, current) + " " + Name(current) + "\nexpect-attr " +
         Cell(top, current) + " 26 12\n";
}

// With n names the last page starts at 1 + 70 x floor((n - 1) / 70): End
// shows it with the last name highlighted; Page Down and the scroll
// column's lower half on it stay there with its first name highlighted.
TEST(FileScreen, EndAndPagingAtTheEndShowTheLastName) {
  const std::string open = "type C:\\PICS\nkey Enter\n" + kFileTitle;
  std::vector<Case> cases;
  // The cases point into these strings. A deque leaves its elements in place when it grows at the
  // end, whereas a vector would move them and leave the pointers dangling.
  std::deque<std::string> whats;
  // The sizes lie around the page limits: 71 and 141 leave one name on the last page, 140 fills
  // it, and the largest two have four-digit numbers.
  for (int n : {71, 85, 100, 140, 141, 1500, 3000}) {
    // The names as the list sorts them (P1000.GIF after P100.GIF).
    std::vector<std::string> sorted;
    for (int k = 1; k <= n; ++k) sorted.push_back(Name(k));
    // The dot sorts before the digits, so P100.GIF comes before P1000.GIF, and P1000.GIF before
    // P101.GIF.
    std::sort(sorted.begin(), sorted.end());
    auto page = [&](int top, int current) {
      return "expect 8 6 " + sorted[size_t(top - 1)] + "\nexpect " + Cell(top, current) + " " +
             sorted[size_t(current - 1)] + "\nexpect-attr " + Cell(top, current) + " 26 12\n";
    };
    // The n - 1 keeps a full last page from being followed by an empty one: 140 gives 1 + 70 x 1 =
    // 71, and 141 gives 1 + 70 x 2 = 141.
    const int last = 1 + 70 * ((n - 1) / 70);
    // End is sent a second time so that the click, like Page Down before it, starts from the last
    // name and visibly moves the highlight. The step to entry 71 is added where a middle page
    // exists; otherwise Page Up is tried on page 1 itself.
    cases.push_back({whats.emplace_back(std::to_string(n) + " names").c_str(), Pictures(n),
                     open + "key End\n" + page(last, n) + "key PgDn\n" + page(last, last) + "key End\n" +
                         page(last, n) + "click 20 75\n" + page(last, last) + "key Home\n" + page(1, 1) +
                         (n > 140 ? "key PgDn\n" + page(71, 71) : std::string()) + "key PgUp\n" + page(1, 1)});
  }
  RunCases(cases);
}

// The border cases are 20 names, where even End leaves entry 1 highlighted, and exactly 70, where
// End goes to entry 70 at row 21, column 62. Key Right moves one grid column, so entry 71 becomes
// 85. Several cases move the highlight first, so that its return to the first entry can be seen.
TEST(FileScreen, Paging) {
  const std::string open = "type C:\\PICS\nkey Enter\n" + kFileTitle;
  std::string allKeysKeepPageOne;
  // The page is checked after each key, so a failing key cannot be hidden by the next one.
  for (const char* k : {"PgDn", "PgUp", "End", "Home"})
    allKeysKeepPageOne += std::string("key ") + k + "\n" + Page(1, 1);
  // clang-format off
  RunCases({
      {"fewer than 70 names keep the first page", Pictures(20),
       open + allKeysKeepPageOne + "click 14 75\n" + Page(1, 1) + "click 9 75 right\n" + Page(1, 1) +
           "key Right\nkey Right\nkey PgDn\n" + Page(1, 1)},
      {"exactly 70: one page; Page Down stays on it with entry 1 highlighted, End highlights entry 70",
       Pictures(70),
       open + "key PgDn\n" + Page(1, 1) + "expect 21 62 " + Name(70) + "\nkey End\n" + Page(1, 70) +
           "click 21 75\n" + Page(1, 1)},
      {"100: End shows 71 to 100 with 100 highlighted", Pictures(100),
       open + "key End\n" + Page(71, 100) + "expect " + Cell(71, 101) + " " + Blanks(12) + "\n"},
      {"100: Page Down from the first page shows 71 to 100, then blanks; again: the same page", Pictures(100),
       open + "key PgDn\n" + Page(71, 71) + "expect " + Cell(71, 100) + " " + Name(100) + "\nexpect " +
           Cell(71, 101) + " " + Blanks(12) + "\nexpect 21 62 " + Blanks(12) + "\nkey PgDn\n" + Page(71, 71) +
           "key PgUp\n" + Page(1, 1)},
      {"100: the scroll column pages with any button", Pictures(100),
       open + "click 14 75\n" + Page(71, 71) + "click 13 75 middle\n" + Page(1, 1) + "click 21 75 right\n" +
           Page(71, 71) + "click 8 75\n" + Page(1, 1)},
      {"another key moves the highlight to the first entry of the page", Pictures(100),
       open + "key PgDn\nkey Down\nkey Down\n" + "expect-attr " + Cell(71, 73) + " 26 12\nkey x\n" + Page(71, 71)},
      {"back from a picture: page 1, entry 1", Pictures(100),
       open + "key PgDn\nkey Right\nexpect-attr " + Cell(71, 85) + " 26 12\nkey Enter\n"
              "expect 2 5 \" Please select a screen resolution then press enter (or click twice)\"\n"
              "key Enter\nexpect-mode 13\nkey Esc\nexpect-mode 3\n" + kFileTitle + Page(1, 1)},
      {"a click beside the GIF screen's mode menu lands on its edge and moves the bar; a right click "
       "leaves the menu waiting for a choice", StandardDrives(),
       "type C:\\IMAGES\\SCANS\nkey Enter\nkey Enter\nwait 10\nclick 20 60\nexpect-attr 20 15 26 29\n"
       "click 3 70 right\n"
       "expect 2 5 \" Please select a screen resolution then press enter (or click twice)\"\n"
       "expect-attr 7 15 26 29\nkey Enter\nexpect-mode 13\nkey Space\n" + kFileTitle},
      {"a root file picked from the tree: the picture opens by C:\\ and its entry",
       StandardDrives([](MemoryVolume& c) { c.AddFile("\\R.PCX", e2e::SmallPcx()); }),
       "key Enter\nkey Down\nkey Enter\nkey Enter\n" + kFileTitle + "expect 8 6 \"R.PCX       \"\nkey Enter\n"
       "expect-mode 19\nkey Space\nexpect-mode 3\n" + kFileTitle},
  });
  // clang-format on
}

}  // namespace
