export default function App() {
  return <div className="p-4">Tidelark</div>;
}
