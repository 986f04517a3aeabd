// choice_audiodevice: listing, the default device, wrap-around both ways, a current device that is no
// longer listed, no room below two devices, and the lock while the current device has queued audio.
#include "plugin/showaudio/i_choice_audiodevice.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/showaudio/tests/showaudio_fixture.h"

namespace {

using satest::device_named;

// Places a choice_audiodevice on a 400 by 100 test screen and checks which device it holds as
// current. A test builds its own chooser_screen, lists the devices, then selects, steps, ticks or
// sends keys and reads the current device back. The devices come from satest::setup, which does
// its work once per program, so the devices and the master volume outlive a single test. Expected
// devices are found by name with device_named.
const char* name_of(audiodevice* d) { return d ? d->GetMember("Name")->GetText() : "(none)"; }

struct chooser_screen {
  gtest_testgui::tscreen s{400, 100};
  choice_audiodevice* c = nullptr;
  chooser_screen() {
    satest::setup();
    c = dynamic_cast<choice_audiodevice*>(s.root->CreateChild(s.g, "choice_audiodevice", "device"));
    // A gtest ASSERT cannot return from a constructor, so a failed creation is only noted here and
    // c stays null; the tests therefore assert c again before using it.
    EXPECT_NE(c, nullptr);
  }
};

TEST(ChoiceAudioDevice, OneCaptureDeviceIsListedCurrentAndTakesNoRoom) {
  chooser_screen cs;
  ASSERT_NE(cs.c, nullptr);
  ASSERT_EQ(cs.c->ListDevices(true), K_OK);  // only the file device records
  ASSERT_EQ(cs.c->DeviceCount(), 1);
  EXPECT_STREQ(name_of(cs.c->DeviceAt(0)), "file");
  EXPECT_EQ(cs.c->GetCurrentDevice(), cs.c->DeviceAt(0));
  EXPECT_EQ(cs.c->GetMember("CurrentDevice"), cs.c->DeviceAt(0));
  EXPECT_STREQ(cs.c->GetCurrentText(), "file");
  // Starting at -1 shows that both calls write 0 even though they answer false.
  int32_t h = -1, w = -1;
  EXPECT_FALSE(cs.c->GetNeededHeight(cs.s.g, &h));
  EXPECT_FALSE(cs.c->GetNeededWidth(cs.s.g, &w));
  EXPECT_EQ(h, 0);
  EXPECT_EQ(w, 0);
  // Nothing is drawn: the screen keeps its pattern.
  (void)cs.c->SetSize(200, 20);
  // Taken after SetSize, so that a difference could come only from Draw.
  const std::string before = cs.s.bytes();
  EXPECT_EQ(cs.c->Draw(cs.s.g), K_OK);
  EXPECT_EQ(cs.s.bytes(), before);
  EXPECT_EQ(cs.c->SetPeer(cs.s.root), K_FAIL);
}

TEST(ChoiceAudioDevice, SelectionWrapsBothWaysAndStartsFromTheFirstWhenTheCurrentIsGone) {
  chooser_screen cs;
  ASSERT_NE(cs.c, nullptr);
  ASSERT_EQ(cs.c->ListDevices(false), K_OK);
  // The file device, test A and test B, in that order; the wrap-around rows below rest on it.
  ASSERT_EQ(cs.c->DeviceCount(), 3);
  int32_t h = 0;
  EXPECT_TRUE(cs.c->GetNeededHeight(cs.s.g, &h));
  EXPECT_GT(h, 0);
  audiodevice* file = device_named("file");
  audiodevice* a = device_named("test A");
  audiodevice* b = device_named("test B");
  // A device made after the listing: current, but not listed.
  static audiodevice* gone = [] {
    // Must run after ListDevices, or this device could be listed as a fourth.
    audiodevice* d = create_audio_device("t_audiodev", "test gone", "gone");
    if (d) d->can_play.store(true);
    return d;
  }();
  ASSERT_NE(gone, nullptr);
  struct row {
    const char* what;
    audiodevice* from;
    kresult (choice_audiodevice::*step)(gui*);
    audiodevice* to;
  } rows[] = {
      {"next from the first", file, &choice_audiodevice::SelectNext, a},
      {"next from the last wraps", b, &choice_audiodevice::SelectNext, file},
      {"previous from the first wraps", file, &choice_audiodevice::SelectPrevious, b},
      {"previous from the middle", a, &choice_audiodevice::SelectPrevious, file},
      {"first", b, &choice_audiodevice::SelectFirst, file},
      {"last", file, &choice_audiodevice::SelectLast, b},
      {"next from a device no longer listed", gone, &choice_audiodevice::SelectNext, a},
      {"previous from a device no longer listed", gone, &choice_audiodevice::SelectPrevious, b},
  };
  for (const row& r : rows) {
    // Selecting the start device first makes each row independent of the one before. An unlisted
    // device is accepted here too, and stepping from it counts as stepping from index 0: next
    // gives index 1, test A, and previous wraps to index 2, test B.
    ASSERT_EQ(cs.c->SelectDevice(cs.s.g, r.from), K_OK) << r.what;
    EXPECT_EQ((cs.c->*r.step)(cs.s.g), K_OK) << r.what;
    EXPECT_STREQ(name_of(cs.c->GetCurrentDevice()), name_of(r.to)) << r.what;
    EXPECT_STREQ(cs.c->GetCurrentText(), name_of(r.to)) << r.what;
    // Compares the object itself, where the checks above compare only names.
    EXPECT_EQ(cs.c->GetMember("CurrentDevice"), r.to) << r.what;
  }
  // Refusals.
  EXPECT_EQ(cs.c->SelectDevice(nullptr, a), K_FAIL);
  EXPECT_EQ(cs.c->SelectDevice(cs.s.g, nullptr), K_FAIL);
  // The root gadget is a valid object but no audiodevice.
  EXPECT_EQ(cs.c->SelectDevice(cs.s.g, cs.s.root), K_FAIL);
}

TEST(ChoiceAudioDevice, NextIsSwallowedWhileTheCurrentDevicePlaysQueuedAudio) {
  chooser_screen cs;
  ASSERT_NE(cs.c, nullptr);
  ASSERT_EQ(cs.c->ListDevices(false), K_OK);
  satest::t_audiodev* a = satest::test_device("test A");
  ASSERT_EQ(cs.c->SelectDevice(cs.s.g, a), K_OK);
  {
    // The link lives only in this block; its end is what lets the later tick unlock the chooser.
    audio_stream_link link;
    ASSERT_NE(link.Attach(a, 2, false), nullptr);
    EXPECT_EQ(cs.c->OnTick(cs.s.g, nullptr), K_OK);
    EXPECT_TRUE(cs.c->IsLocked());
    EXPECT_TRUE(cs.c->IsDisabled());
    // Input answers the part as if the press had worked, so only the unchanged device shows that
    // it was swallowed. A direct SelectNext fails instead.
    EXPECT_EQ(cs.c->Input(cs.c->GetNextPart()), cs.c->GetNextPart());
    EXPECT_EQ(cs.c->GetCurrentDevice(), a);
    EXPECT_EQ(cs.c->SelectNext(cs.s.g), K_FAIL);
    EXPECT_EQ(cs.c->GetCurrentDevice(), a);
  }
  EXPECT_EQ(cs.c->OnTick(cs.s.g, nullptr), K_OK);
  EXPECT_FALSE(cs.c->IsLocked());
  EXPECT_FALSE(cs.c->IsDisabled());
  (void)cs.c->Input(cs.c->GetNextPart());
  EXPECT_EQ(cs.c->GetCurrentDevice(), device_named("test B"));
  EXPECT_EQ(cs.c->OnTick(nullptr, nullptr), K_FAIL);
}

TEST(ChoiceAudioDevice, VolumeKeysStepTheMasterVolume) {
  chooser_screen cs;
  ASSERT_NE(cs.c, nullptr);
  ASSERT_EQ(set_master_volume(0.5), K_OK);
  guievent_record plus(GE_ASCII_CHAR, 0, 0, '+'), down(GE_KEYBOARD, 0, 0, GE_KB_DOWN);
  // This refused key must leave 0.5 untouched, or the next plus would not end at 0.6.
  EXPECT_EQ(cs.c->OnEvent(cs.s.g, &plus), K_FAIL);  // no current device yet
  ASSERT_EQ(cs.c->ListDevices(false), K_OK);
  EXPECT_EQ(cs.c->OnEvent(cs.s.g, &plus), K_OK);
  EXPECT_NEAR(get_master_volume(), 0.6, 1e-9);
  // Each key moves the volume by 0.1: 0.5 up to 0.6, then two steps down to 0.4.
  EXPECT_EQ(cs.c->OnEvent(cs.s.g, &down), K_OK);
  EXPECT_EQ(cs.c->OnEvent(cs.s.g, &down), K_OK);
  EXPECT_NEAR(get_master_volume(), 0.4, 1e-9);
  // The volume is shared by the whole program, so later tests must not inherit 0.4.
  ASSERT_EQ(set_master_volume(1.0), K_OK);
}

}  // namespace
