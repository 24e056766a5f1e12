/** The window's own location, behind an object so that tests can watch it being replaced. */
export const windowLocation = {
  replace(path: string): void {
    window.location.replace(path);
  },
};
