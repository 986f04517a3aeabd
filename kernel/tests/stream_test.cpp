// Tests of the stream class: attaching and closing devices, finding a call's device, and the
// hand-over of an accepted connection.
#include "kernel/i_stream.h"

#include <gtest/gtest.h>

#include <atomic>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/tests/kernel_fixture.h"

namespace {

std::atomic<int> devices_alive{0};

// A device that writes into a text and counts its closes and its life.
class text_device : public kdevstream {
 public:
  text_device() { devices_alive++; }
  ~text_device() override { devices_alive--; }
  kresult Close() override {
    closes++;
    open = false;
    return K_OK;
  }
  bool IsOpen() override { return open; }
  kresult WriteSome(const void* src, int32_t n, int32_t* count) override {
    written.append(static_cast<const char*>(src), size_t(n));
    *count = n;
    return K_OK;
  }
  std::string written;
  int closes = 0;
  bool open = true;
};

void setup() {
  ktest::the_kernel();
  ktest::register_value_classes();
  ASSERT_EQ(declare_stream_methods(), K_OK);  // again, now that "string" exists
}

stream* as_stream(a_ref& r) { return dynamic_cast<stream*>(r.member); }

TEST(Stream, DeviceStateTruthAndClose) {
  setup();
  a_ref ref("stream", "s", 0, A_REF_HERE);
  stream* s = as_stream(ref);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->GetBool());
  EXPECT_FALSE(s->IsConnected());

  text_device dev;  // not owned by the stream
  ASSERT_EQ(s->SetDevice(&dev), K_OK);
  EXPECT_TRUE(s->GetBool());
  EXPECT_TRUE(s->IsConnected());
  dev.open = false;
  EXPECT_FALSE(s->IsConnected());
  EXPECT_TRUE(s->GetBool());

  // "Close" closes and detaches a borrowed device without deleting it, and answers with the output.
  a_classmember* close = find_class("stream")->FindMethodByTypes("Close", "object", "object", true);
  ASSERT_NE(close, nullptr);
  a_ref out("object", "o", 0, A_REF_HERE);
  EXPECT_EQ(s->CallMethod(ktest::the_kernel()->RootProcess(), close, out.member, out.member), out.member);
  EXPECT_EQ(dev.closes, 1);
  EXPECT_EQ(s->GetDevice(), nullptr);
  EXPECT_FALSE(s->GetBool());

  // Read is declared but answers null; Accept and Connect of a plain stream too.
  a_classmember* read = find_class("stream")->FindMethodByTypes("Read", "result", "object", true);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(s->CallMethod(ktest::the_kernel()->RootProcess(), read, out.member, out.member), nullptr);
  EXPECT_EQ(s->Accept(nullptr, out.member, out.member), nullptr);
  kstring arg;
  EXPECT_EQ(s->GetConnectArgClass(&arg), K_OK);
  EXPECT_STREQ(arg.GetText(), "string");
}

TEST(Stream, OwnedDeviceLivesUntilTheStreamGoes) {
  setup();
  const int before = devices_alive.load();
  {
    a_ref ref("stream", "s", 0, A_REF_HERE);
    auto* dev = new text_device();
    ASSERT_EQ(as_stream(ref)->AdoptDevice(dev), K_OK);
    as_stream(ref)->CloseDevice();
    EXPECT_EQ(dev->closes, 1);
    EXPECT_EQ(devices_alive.load(), before + 1);  // closed, detached, still allocated
  }
  EXPECT_EQ(devices_alive.load(), before);
}

TEST(Stream, MethodsAreDeclaredOnceWithTheirHelperThreads) {
  setup();
  a_class* c = find_class("stream");
  const int32_t declared = c->Declarations().GetCount();
  ASSERT_EQ(declare_stream_methods(), K_OK);
  EXPECT_EQ(c->Declarations().GetCount(), declared);
  a_classmember* accept = c->FindMethodByTypes("Accept", "object", "object", true);
  a_classmember* connect = c->FindMethodByTypes("Connect", "result", "object", true);
  ASSERT_TRUE(accept && connect);
  EXPECT_STREQ(accept->parallel.GetText(), "Accept");
  EXPECT_STREQ(connect->parallel.GetText(), "Connect");
  EXPECT_NE(c->FindDeclaration("ServerClass", true), nullptr);
  EXPECT_EQ(c->Threads().GetCount(), 1);  // "Connect", on the class record
}

TEST(Stream, WriteGoesToTheStreamsDevice) {
  setup();
  a_ref ref("stream", "s", 0, A_REF_HERE);
  text_device dev;
  (void)as_stream(ref)->SetDevice(&dev);
  a_ref text("object", "t", 0, A_REF_HERE);
  (void)text.member->SetText("hello");
  a_ref res("result", "r", 0, A_REF_HERE);
  k_process* p = ktest::the_kernel()->RootProcess();
  text.member->WriteToOutput(p, text.member, ref.member);  // output is the stream itself
  EXPECT_EQ(dev.written, "hello");
  kdevstream* found = nullptr;
  EXPECT_EQ(ref.GetDevice(&found), K_OK);
  EXPECT_EQ(found, &dev);
  EXPECT_EQ(text.GetDevice(&found), K_FAIL);
}

TEST(Stream, HandOverRefusesAServerClassThatIsNoServerButKeepsTheConnection) {
  setup();
  a_ref ref("stream", "listener", 0, A_REF_HERE);
  stream* s = as_stream(ref);
  k_process* p = ktest::the_kernel()->RootProcess();
  const int before = devices_alive.load();

  EXPECT_EQ(s->ServeConnection(nullptr, nullptr), K_BADARG);
  ASSERT_EQ(s->SetMemberString("ServerClass", "object"), K_OK);
  auto* dev = new text_device();
  EXPECT_EQ(s->ServeConnection(p, dev), K_BADARG);
  auto* conn = dynamic_cast<stream*>(s->ServedStream().member);
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->GetDevice(), dev);
  EXPECT_TRUE(conn->OwnsDevice());
  EXPECT_STREQ(s->ServedStream().GetName(), "stream");  // named after the listener's class
  (void)s->ServedStream().Release();
  EXPECT_EQ(devices_alive.load(), before);  // the connection went with its stream
}

}  // namespace
