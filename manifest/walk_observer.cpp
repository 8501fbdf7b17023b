/*
 * Keeps one observer pointer per thread. Scopes nest: each restores the observer it found, so they
 * must end in reverse order.
 */
#include "manifest/walk_observer.h"

namespace manifest {
namespace {

thread_local WalkObserver* t_observer = nullptr;

}  // namespace

WalkObserver* CurrentWalkObserver() { return t_observer; }

ScopedWalkObserver::ScopedWalkObserver(WalkObserver& observer) : previous_(t_observer) { t_observer = &observer; }

ScopedWalkObserver::~ScopedWalkObserver() { t_observer = previous_; }

}  // namespace manifest
