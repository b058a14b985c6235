#pragma once
// The state of the Caps Lock, Num Lock and Scroll Lock keys for the status
// bar indicators, read from the keyboard LEDs the kernel exposes
// (/sys/class/leds/*::capslock etc.). Where no LED is exposed (a remote or
// virtual display) the indicators stay off.

#include <string>

struct KxLockKeys {
    bool m_bCaps = false;
    bool m_bNum = false;
    bool m_bScroll = false;
};

// ledsDir: the LED class folder; the system's unless a test names another.
KxLockKeys KxReadLockKeys(const std::string& ledsDir = "/sys/class/leds");
