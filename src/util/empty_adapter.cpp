// Placeholder so that an adapter library without sources yet still builds.
