// Keyboard ACIA and keyboard processor: command parser, paced queue, replies, host input, frozen state.
#include <array>
#include <cstring>
#include <vector>

#include "host/platform/platform.h"
#include "tests/chips_fixture.h"

using namespace chips_test;
using bytes = std::vector<uint8_t>;

namespace {

void send(const bytes& b) {
    for (uint8_t v : b) ikbd_execute(v);
}

struct parser_case {
    const char* what;
    bytes input;
    bytes reply;
    int32_t mouse_mode, joystick_mode, y_origin_top, needed;
};

// Start: the values of the reset command (relative mouse, joystick events, Y from the top).
const std::vector<parser_case> parser_cases = {
    {"relative mouse", {0x12, 0x08}, {}, 1, 2, 1, 0},
    {"mouse off", {0x12}, {}, 0, 2, 1, 0},
    {"keycode mouse", {0x0A, 0x05, 0x07}, {}, 3, 2, 1, 0},
    {"keycode mouse, one parameter short", {0x0A, 0x05}, {}, 1, 2, 1, 1},
    {"Y at the bottom", {0x0F}, {}, 1, 2, 0, 0},
    {"Y back at the top", {0x0F, 0x10}, {}, 1, 2, 1, 0},
    {"joysticks off", {0x1A}, {}, 1, 0, 1, 0},
    {"fire monitoring", {0x18}, {}, 1, 1, 1, 0},
    {"interrogation mode replies at once", {0x1A, 0x15}, {0xFD, 0, 0}, 1, 3, 1, 0},
    {"joystick interrogate", {0x16}, {0xFD, 0, 0}, 1, 2, 1, 0},
    {"absolute positioning swallows 4", {0x09, 0x12, 0x12, 0x12, 0x12}, {}, 1, 2, 1, 0},
    {"load position swallows 5", {0x0E, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12}, {}, 0, 2, 1, 0},
    {"joystick keycode swallows 6", {0x19, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12}, {}, 1, 2, 1, 0},
    {"reset with another parameter", {0x12, 0x80, 0x02}, {}, 0, 2, 1, 0},
    {"reset", {0x12, 0x1A, 0x80, 0x01}, {0xF0}, 1, 2, 1, 0},
    {"status inquiry without reply", {0x87}, {}, 1, 2, 1, 0},
    {"memory load swallows its data", {0x20, 0x12, 0x34, 0x05, 0x12, 0x12, 0x12, 0x12, 0x12, 0x1A}, {}, 1, 0, 1, 0},
    {"memory load with count 2", {0x20, 0x12, 0x34, 0x02, 0x12}, {}, 0, 2, 1, 0},
    {"memory read and execute", {0x21, 0x12, 0x12, 0x22, 0x12, 0x12}, {}, 1, 2, 1, 0},
};

TEST(Ikbd, ParserTable) {
    for (const parser_case& c : parser_cases) {
        reset_machine();
        send(c.input);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(queued(), c.reply);
        EXPECT_EQ(ikbd.mouse_mode, c.mouse_mode);
        EXPECT_EQ(ikbd.joystick_mode, c.joystick_mode);
        EXPECT_EQ(ikbd.y_origin_top, c.y_origin_top);
        EXPECT_EQ(needed, c.needed);
    }
    reset_machine();
    send({0x0A, 0x05, 0x07, 0x0B, 0x03, 0x04, 0x07, 0x04});
    EXPECT_EQ(mktx, 5);
    EXPECT_EQ(mkty, 7);
    EXPECT_EQ(thresx, 3);
    EXPECT_EQ(thresy, 4);
    EXPECT_EQ(ikbd.buttons_as_keys, 1);
    send({0x07, 0x02});
    EXPECT_EQ(ikbd.buttons_as_keys, 0);
    EXPECT_EQ(ikbd.button_action, 2);
}

TEST(Ikbd, LongMemoryLoadStaysInsideItsSlotsAndEndsOnTime) {
    reset_machine();
    send({0x20, 0x00, 0x00, 0xFF});
    for (int i = 0; i < 255; ++i) ikbd_execute(uint8_t(0x80 + (i & 0x3F)));
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(argnum, 0);
    ikbd_execute(0x1A); // a command again
    EXPECT_EQ(ikbd.joystick_mode, 0);
}

TEST(Ikbd, ResetReplyRaisesTheReceiveInterrupt) {
    reset_machine();
    ikbd_send(0x11);
    mfp.gpip = 0xFF;
    mfp.iprb = 0;
    acia.status_reg = 0x02;
    send({0x80, 0x01});
    EXPECT_EQ(queued(), bytes{0xF0});
    EXPECT_EQ(acia.rx_data, 0xF0);
    EXPECT_EQ(acia.status_reg & 0x81, 0x81);
    EXPECT_EQ(mfp.gpip & 0x10, 0);
    EXPECT_EQ(mfp.iprb & 0x40, 0x40);
    EXPECT_EQ(ikbd.mouse_mode, 1);
    EXPECT_EQ(ikbd.output_enabled, 1);
}

TEST(Ikbd, ReadsArePacedAndAnEmptyQueueRepeatsTheLastByte) {
    reset_machine();
    for (uint8_t b : {0x11, 0x22, 0x33}) ikbd_send(b);
    cycles = 1000;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x11u);
    EXPECT_EQ(nextkbd, 1500);
    EXPECT_EQ(mfp.gpip & 0x10, 0x10); // line released until the next announcement
    cycles = 1050;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x11u); // within 100 cycles: the same byte, queue untouched
    EXPECT_EQ(ikbd_inbuf, 2);
    cycles = 1101;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x22u);
    ikbd_delay();
    EXPECT_EQ(acia.status_reg & 0x81, 0x81);
    EXPECT_EQ(mfp.gpip & 0x10, 0);
    frames = 2; // same position, next frame: a new read
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x33u);
    EXPECT_EQ(nextkbd, KBD_NEVER);
    EXPECT_EQ(mfp.iprb & 0x40, 0);
    cycles = 5000;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x33u); // empty: the last byte again
    EXPECT_EQ(acia.status_reg & 0x81, 0);
    EXPECT_EQ(ikbd_inbuf, 0);

    // Status reads show transmit-empty; word reads take the odd byte as an unanswered register.
    const uint32_t status_word = (uint32_t(acia.status_reg | 2) << 8) | 0xFF;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ACIA_GetW(0xFFFC00), status_word);
    EXPECT_EQ(ACIA_GetL(0xFFFC00), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ACIA_GetB fffc01\nACIA GetL returning 0 \n");
}

TEST(Ikbd, FullQueueDropsBytesAndWholePackets) {
    reset_machine();
    for (int i = 0; i < IKBD_RING - 2; ++i) ikbd_send(uint8_t(i));
    mfp.iprb = 0;
    const uint8_t packet[3] = {0xF8, 1, 1};
    ikbd_send_packet(packet, 3); // 2 free: dropped whole, interrupt raised all the same
    EXPECT_EQ(ikbd_inbuf, IKBD_RING - 2);
    EXPECT_EQ(mfp.iprb & 0x40, 0x40);
    ikbd_send(0xAA);
    ikbd_send(0xBB);
    EXPECT_EQ(ikbd_inbuf, IKBD_RING);
    mfp.iprb = 0;
    ikbd_send(0xCC); // lost
    EXPECT_EQ(ikbd_inbuf, IKBD_RING);
    EXPECT_EQ(mfp.iprb & 0x40, 0x40);
    EXPECT_EQ(queued().back(), 0xBB);
}

TEST(Ikbd, MotionSplitting) {
    struct motion_case {
        int32_t dx, dy, y_top;
        bytes packets;
    };
    const std::vector<motion_case> cases = {
        {300, 0, 1, {0xF8, 0x7F, 0x00, 0xF8, 0x7F, 0x00, 0xF8, 0x2E, 0x00}},
        {0, 200, 1, {0xF8, 0x00, 0x7F, 0xF8, 0x00, 0x49}},
        {0, 200, 0, {0xF8, 0x00, 0x80, 0xF8, 0x00, 0xB8}},
        {10, -300, 1, {0xF8, 0x0A, 0x80, 0xF8, 0x00, 0x80, 0xF8, 0x00, 0xD4}},
        {-128, 127, 1, {0xF8, 0x80, 0x7F}},
        {0, 0, 1, {}},
    };
    for (const motion_case& c : cases) {
        reset_machine();
        ikbd.y_origin_top = c.y_top;
        ikbd_adjust(c.dx, c.dy);
        EXPECT_EQ(queued(), c.packets) << c.dx << "," << c.dy;
    }
    // A huge motion is clamped to 32767 and still adds up exactly.
    reset_machine();
    ikbd_adjust(1 << 30, 0);
    bytes q = queued();
    int32_t sum = 0;
    for (size_t i = 1; i < q.size(); i += 3) sum += int8_t(q[i]);
    EXPECT_EQ(sum, 32767);
}

TEST(Ikbd, ButtonsInEachMode) {
    struct button_case {
        int32_t mouse_mode, as_keys;
        bytes left_click;
    };
    const std::vector<button_case> cases = {
        {1, 0, {0xFA, 0x00, 0x00, 0xF8, 0x00, 0x00}},
        {3, 0, {0x74, 0xF4}},
        {1, 1, {0xFA, 0x00, 0x00, 0x74, 0xF8, 0x00, 0x00, 0xF4}},
        {0, 0, {}},
        {0, 1, {0x74, 0xF4}},
    };
    for (const button_case& c : cases) {
        reset_machine();
        ikbd.mouse_mode = c.mouse_mode;
        ikbd.buttons_as_keys = c.as_keys;
        ikbd_button(1, 1);
        ikbd_button(1, 0);
        EXPECT_EQ(queued(), c.left_click) << c.mouse_mode << "/" << c.as_keys;
    }
    reset_machine();
    ikbd_button(2, 1);
    ikbd_button(3, 1); // no such button
    EXPECT_EQ(queued(), (bytes{0xF9, 0x00, 0x00}));
}

TEST(Ikbd, HostKeysBecomeScanCodes) {
    struct key_case {
        int hostcode, joy;
        bool arrow;
        bytes out;
    };
    const std::vector<key_case> cases = {
        {0x00, 0, false, {0x1E, 0x9E}},
        {0x12, 0, false, {0x02, 0x82}},
        {0x31, 0, false, {0x39, 0xB9}},
        {0x6F, 0, false, {0x62, 0xE2}},
        {0x3F, 0, false, {0x2A, 0xAA}},
        {0x7E, 0, false, {0x48, 0xC8}},
        {0x00, 1, false, {}},
        {0x7B, 1, true, {0x4B, 0xCB}},
        {0x34, 0, false, {}},
        {0x7F, 0, false, {}},
        // Insert, Clr/Home, Delete and Undo on the Help, Home, forward Delete and End keys.
        {0x72, 0, false, {0x52, 0xD2}},
        {0x73, 0, false, {0x47, 0xC7}},
        {0x75, 0, false, {0x53, 0xD3}},
        {0x77, 0, false, {0x61, 0xE1}},
    };
    for (const key_case& c : cases) {
        reset_machine();
        joymode = c.joy;
        auto report = c.arrow ? ikbd_arrow : ikbd_key;
        report(uint32_t(c.hostcode) << 8, 1);
        report(uint32_t(c.hostcode) << 8, 0);
        EXPECT_EQ(queued(), c.out) << std::hex << c.hostcode;
    }
    joymode = 0;
    for (int code : {-1, 127, 128, 255, 1000}) EXPECT_EQ(kc_decode(code), -1);
}

// What the host lets go of on the ST: a release for each key still down from its last report
// (Caps Lock's filter does not hold releases back), once.
TEST(Ikbd, ReleaseKeysLetsGoOfWhatIsDownOnce) {
    reset_machine();
    ikbd_key(0x0000, 1); // A
    ikbd_key(0x3F00, 1); // Shift
    ikbd_key(0x3A00, 1); // Option: Alternate
    ikbd_key(0x3A00, 0);
    ikbd_arrow(0x7E00, 1); // up, from a joystick key
    ikbd_key(0x0000, 1); // A again: still one release
    clear_queue();
    joymode = 1;
    ikbd_release_keys();
    EXPECT_EQ(queued(), (bytes{0x9E, 0xAA, 0xC8}));
    clear_queue();
    ikbd_release_keys();
    EXPECT_EQ(queued(), bytes{});
    joymode = 0;
}

TEST(Ikbd, JoystickKeysAndReply) {
    reset_machine();
    struct joy_case {
        int32_t joytype;
        std::array<int32_t, 10> keys; // fire0 right0 left0 down0 up0 fire1 right1 left1 down1 up1
    };
    static constexpr std::array cases = {
        joy_case{1, {58, 38, 5, 4, 16, 12, 41, 40, 37, 31}}, joy_case{2, {58, 41, 40, 37, 31, 82, 88, 86, 84, 91}},
        joy_case{3, {58, 41, 40, 37, 31, 59, 124, 123, 125, 126}},
        joy_case{9, {58, 38, 5, 4, 16, 12, 41, 40, 37, 31}}, // unknown types fall back to 1
    };
    for (const joy_case& c : cases) {
        joytype = c.joytype;
        init_joy();
        std::array<int32_t, 10> got = {fire0, right0, left0, down0, up0, fire1, right1, left1, down1, up1};
        EXPECT_EQ(got, c.keys) << c.joytype;
    }
    joytype = 3;
    init_joy();
    plat::set_key(58, true); // Option: fire 0
    plat::set_key(37, true); // L: down 0
    plat::set_key(124, true); // right arrow: right 1
    EXPECT_EQ(isPressed(58), 1);
    EXPECT_EQ(isPressed(5), 0);
    EXPECT_EQ(isPressed(200), 0);
    interrogate_joy();
    EXPECT_EQ(queued(), (bytes{0xFD, 0x82, 0x08}));
    for (int k : {58, 37, 124}) plat::set_key(k, false);
    joytype = 1;
    init_joy();
}

TEST(Ikbd, PositionReplyClampsToTheScreen) {
    struct position_case {
        int x, y, y_top;
        bytes reply;
    };
    const std::vector<position_case> cases = {
        {-40, 50, 1, {0xF7, 0x0A, 0x00, 0x00, 0x00, 0x32}},
        {100, -10, 0, {0xF7, 0x0A, 0x00, 0x64, 0x00, 0xC8}},
        {500, 300, 1, {0xF7, 0x0A, 0x01, 0x40, 0x00, 0xC8}},
    };
    for (const position_case& c : cases) {
        reset_machine();
        ikbd.y_origin_top = c.y_top;
        plat::set_mouse(c.x, c.y);
        ikbd_execute(0x0D);
        EXPECT_EQ(queued(), c.reply) << c.x << "," << c.y;
        EXPECT_EQ(ikbd.mouse_mode, MOUSE_MODE_QUERIED);
    }
    // Buttons: left pressed since the last query, right held.
    reset_machine();
    plat::set_mouse(0, 0);
    btn[0] = btn[1] = 1;
    interrogate_mouse();
    EXPECT_EQ(queued()[1], 0x05);
    clear_queue();
    interrogate_mouse(); // nothing new since
    EXPECT_EQ(queued()[1], 0x02);
}

host_date fake_now;
host_date fake_clock() { return fake_now; }

TEST(Ikbd, ClockReplyRunsOnFromTheTimeSet) {
    reset_machine();
    set_host_clock(fake_clock);
    fake_now = {2026, 12, 21, 4, 7, 59, 0};
    send({0x1B, 0x90, 0x12, 0x31, 0x23, 0x59, 0x50}); // 31 December 1990 23:59:50
    EXPECT_EQ(set, 1);
    fake_now = {2026, 12, 21, 4, 8, 14, 0}; // 15 seconds later
    send({0x1C});
    EXPECT_EQ(queued(), (bytes{0xFC, 0x91, 0x01, 0x01, 0x00, 0x00, 0x05}));

    // After the reset command (no clock set) the reply is the host's date.
    send({0x80, 0x01});
    clear_queue();
    send({0x1C});
    EXPECT_EQ(queued(), (bytes{0xFC, 0xC6, 0x12, 0x21, 0x04, 0x08, 0x14}));
    set_host_clock(nullptr);

    host_date d = seconds_to_date(100);
    EXPECT_EQ(d.year, 1904);
    EXPECT_EQ(d.minute, 1);
    EXPECT_EQ(d.second, 40);
    host_date back = seconds_to_date(date_to_seconds({2036, 2, 29, 23, 59, 58, 0}));
    EXPECT_EQ((std::array<int, 6>{back.year, back.month, back.day, back.hour, back.minute, back.second}),
              (std::array<int, 6>{2036, 2, 29, 23, 59, 58}));
}

TEST(Ikbd, FrozenStateRoundTripAndRefusal) {
    reset_machine();
    send({0x0A, 0x05, 0x07, 0x0B});
    for (uint8_t b : {0x11, 0x22}) ikbd_send(b);
    block_file file;
    ASSERT_EQ(freeze_acia(file.f), 0);
    EXPECT_EQ(file.size(), 16561);

    reset_machine();
    file.rewind();
    ASSERT_EQ(unfreeze_acia(file.f), 0);
    EXPECT_EQ(queued(), (bytes{0x11, 0x22}));
    EXPECT_EQ(ikbd.mouse_mode, 3);
    EXPECT_EQ(needed, 2);
    EXPECT_EQ(mkty, 7);

    // A queue count beyond the ring is refused and nothing changes.
    const long inbuf_offset = 4 + 28 + 32 + 32 + (IKBD_RING - 1);
    std::fseek(file.f, inbuf_offset, SEEK_SET);
    int32_t bad = IKBD_RING + 1;
    std::fwrite(&bad, 4, 1, file.f);
    reset_machine();
    file.rewind();
    EXPECT_NE(unfreeze_acia(file.f), 0);
    EXPECT_EQ(ikbd_inbuf, 0);
    EXPECT_EQ(ikbd.mouse_mode, 1);
}

} // namespace

// Key events handed over with the time they happened leave at that time, after every byte held
// before them, and no sooner than the read pacing allows.
TEST(Ikbd, KeyEventsHeldForLaterLeaveInOrderAtTheirTime) {
    reset_machine();
    frames = 10;
    cycles = 156000;
    ikbd_key_later(0x0000, 1, 0); // A down: now
    ikbd_key_later(0x0000, 0, 8000); // A up
    ikbd_key(0x0B00, 1); // B down, at once but after A up
    ikbd_key_later(0x0B00, 0, 40000); // B up
    EXPECT_EQ(ikbd_inbuf, 1);
    cycles = 156100;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x1Eu);
    EXPECT_EQ(nextkbd, 164000 - CYCLES_PER_FRAME) << "armed for the next frame";
    frames = 11;
    cycles = 164000 - CYCLES_PER_FRAME;
    ikbd_delay();
    EXPECT_EQ(ikbd_inbuf, 2) << "A up and B down are due";
    EXPECT_EQ(acia.status_reg & 0x81, 0x81);
    cycles += 200;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x9Eu);
    EXPECT_EQ(nextkbd, cycles + 500);
    cycles += 500;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x30u);
    EXPECT_EQ(nextkbd, 196000 - CYCLES_PER_FRAME);
    cycles = 20000; // not yet: an early call changes nothing
    ikbd_delay();
    EXPECT_EQ(ikbd_inbuf, 0);
    cycles = 196000 - CYCLES_PER_FRAME;
    ikbd_delay();
    cycles += 200;
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0xB0u);
    EXPECT_EQ(nextkbd, KBD_NEVER);
    // A machine reset starts the frame count again: a byte held across it is due at once.
    ikbd_key_later(0x0000, 1, 1000);
    frames = 0;
    cycles = 3000;
    ikbd_delay();
    EXPECT_EQ(ikbd_inbuf, 1);
    EXPECT_EQ(ACIA_GetB(0xFFFC02), 0x1Eu);
    // A reset drops what is held.
    ikbd_key_later(0x0000, 1, 1000);
    ikbd_reset();
    cycles += 5000;
    ikbd_delay();
    EXPECT_EQ(ikbd_inbuf, 0);
}
