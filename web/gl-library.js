// Framebuffer checks without a round trip. SDL asks whether the framebuffer is complete each
// time it makes a texture the render target (a sprite mask does twice a frame), and a browser
// answers that only after everything drawn so far has been drawn: on a phone's one thread the
// frame waits for the canvas's pixels, twice. A framebuffer found complete with a texture
// attached stays complete while that texture is attached (a texture keeps its size, and a name
// is never given twice), so the answer is kept per framebuffer and attachment.
mergeInto(LibraryManager.library, {
  $corvaneFramebuffers: { bound: 0, attached: {}, complete: {} },

  glBindFramebuffer__deps: ['$corvaneFramebuffers'],
  glBindFramebuffer: function (target, framebuffer) {
    // Only FRAMEBUFFER is followed; another target leaves the check to the browser.
    corvaneFramebuffers.bound = target == 0x8d40 ? framebuffer : 0;
    GLctx.bindFramebuffer(target, GL.framebuffers[framebuffer]);
  },
  emscripten_glBindFramebuffer: 'glBindFramebuffer',

  glFramebufferTexture2D__deps: ['$corvaneFramebuffers'],
  glFramebufferTexture2D: function (target, attachment, textarget, texture, level) {
    var f = corvaneFramebuffers;
    if (f.bound) f.attached[f.bound] = [attachment, textarget, texture, level].join();
    GLctx.framebufferTexture2D(target, attachment, textarget, GL.textures[texture], level);
  },
  emscripten_glFramebufferTexture2D: 'glFramebufferTexture2D',

  glFramebufferRenderbuffer__deps: ['$corvaneFramebuffers'],
  glFramebufferRenderbuffer: function (target, attachment, renderbuffertarget, renderbuffer) {
    delete corvaneFramebuffers.attached[corvaneFramebuffers.bound];
    GLctx.framebufferRenderbuffer(target, attachment, renderbuffertarget, GL.renderbuffers[renderbuffer]);
  },
  emscripten_glFramebufferRenderbuffer: 'glFramebufferRenderbuffer',

  glCheckFramebufferStatus__deps: ['$corvaneFramebuffers'],
  glCheckFramebufferStatus: function (target) {
    var f = corvaneFramebuffers;
    var attached = f.bound && f.attached[f.bound];
    var key = attached ? f.bound + ':' + attached : '';
    if (key && f.complete[key]) return 0x8cd5;  // FRAMEBUFFER_COMPLETE
    var status = GLctx.checkFramebufferStatus(target);
    if (key && status == 0x8cd5) f.complete[key] = true;
    return status;
  },
  emscripten_glCheckFramebufferStatus: 'glCheckFramebufferStatus',
});
