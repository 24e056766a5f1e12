// Placeholder until the signed-in main window lands.
export interface MainWindowProps {
  onLogout: () => void;
}

export function MainWindow(_props: MainWindowProps) {
  return <div data-testid="main-window" />;
}
