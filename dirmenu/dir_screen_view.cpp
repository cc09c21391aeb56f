/*
 * Hands each call of the view to the free function of the same name. The leading :: is needed,
 * since the bare name would find the member instead.
 */
#include "dirmenu/dir_screen_view.h"

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_keys.h"

void DirScreenView::ComputeLayout(DirMenuState& state) { ::ComputeLayout(state); }
void DirScreenView::DrawFrame(const DirMenuState& state) { ::DrawFrame(state); }
void DirScreenView::DrawStatus(const DirMenuState& state) { ::DrawStatus(state); }
void DirScreenView::RedrawList(const DirMenuState& state) { ::RedrawList(state); }
void DirScreenView::BlankList(const DirMenuState& state) { ::BlankList(state); }
void DirScreenView::ShowListMessage(const DirMenuState& state, std::string_view text, bool blink) {
  ::ShowListMessage(state, text, blink);
}
// The loop also gets the view itself, to draw through.
void DirScreenView::KeyLoop(DirMenuState& state) { ::KeyLoop(state, *this); }
