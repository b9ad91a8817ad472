import { render } from "preact";
import { App } from "./app";
import { loadSettings } from "./startup";
import { AppStore } from "./store";
import "./style.css";

// Settings are read before the first showing so the view never flashes its defaults.
void loadSettings().then((settings) => {
  render(<App store={new AppStore(settings)} />, document.getElementById("root")!);
});
