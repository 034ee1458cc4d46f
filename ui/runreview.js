// Stand-in: the play review (RunReview). Not in this build yet; the real module replaces this file whole.
window.RunReview = {
  anim() {
    try { return window.localStorage.getItem('run_review_anim') !== '0'; } catch (e) { return true; }
  },
  bid() { return 0; },
};
