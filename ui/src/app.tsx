import { useEffect } from "preact/hooks";
import { shell } from "./bridge";

export function App() {
  useEffect(() => {
    shell
      .version()
      .then((v) => shell.setTitle(`Kestrova v${v}`))
      .catch(() => undefined);
  }, []);
  return (
    <div class="app">
      <h1>Kestrova</h1>
    </div>
  );
}
