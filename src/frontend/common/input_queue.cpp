#include "frontend/common/input_queue.h"

namespace frontend {

void InputQueue::AddMouse(int x, int y, uint16_t buttons) {
  const bool moveOnly = buttons == buttons_;
  buttons_ = buttons;
  if (moveOnly && !mouse_.empty() && mouse_.back().moveOnly) mouse_.back() = {x, y, buttons, true};
  else mouse_.push_back({x, y, buttons, moveOnly});
}

void InputQueue::Deliver(machine::Pc& pc) {
  while (!keys_.empty() && pc.keyboard.Push(keys_.front())) keys_.pop_front();
  while (!mouse_.empty() && (pc.mouse.StateTaken() || idlesUnread_ >= 2)) {
    const MouseState s = mouse_.front();
    mouse_.pop_front();
    pc.mouse.HostMoveTo(s.x, s.y);
    pc.mouse.HostSetButtons(s.buttons);
    idlesUnread_ = 0;
    readsSeen_ = pc.mouse.StateReads();
  }
}

void InputQueue::CountIdle(const machine::Pc& pc) {
  if (pc.mouse.StateReads() == readsSeen_) ++idlesUnread_;
  else idlesUnread_ = 0;
  readsSeen_ = pc.mouse.StateReads();
}

}  // namespace frontend
